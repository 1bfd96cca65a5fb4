/*
 * Reduces an RGB image to a palette of at most 256 colours with an octree. bmp_Quantize counts the
 * pixels in cells of five bits per channel, then a heap picks the node with the fewest pixels and
 * merges it into its parent until few enough colours remain. assignPalette turns the surviving
 * nodes into averaged colours, and each pixel gets the nearest one, directly or with error
 * diffusion in mapDithered. The tree and heap live for one call; the palette and its count stay in
 * globals, so calls must not overlap.
 */
#include "base/quantize.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kLevels = 6;
// Each level has eight times the nodes of the one above, and the levels lie one after another in a
// single array: 4681 + 32768 = 37449. The children of node i are i * 8 to i * 8 + 7 on the next
// level.
constexpr int kLevelSize[kLevels] = {1, 8, 64, 512, 4096, 32768};
constexpr int kLevelStart[kLevels] = {0, 1, 9, 73, 585, 4681};
constexpr int kNodes = 37449;

// The channel fields are sums over the pixels in colours. Merging moves those on to the parent,
// while subtree keeps the original count.
struct Node {
    uint32_t r, g, b;
    uint32_t colours;   // pixels it stands for as a palette colour
    uint32_t subtree;   // pixels below it
    uint8_t mask;       // children that still hold pixels
    uint8_t index;      // palette index
};

struct HeapEntry {
    uint8_t level;
    int32_t node;       // index within its level
};

// Work state (global: not re-entrant).
Node* g_tree = nullptr;
HeapEntry* g_heap = nullptr;
int g_heapSize = 0;
uint8_t g_pr[256], g_pg[256], g_pb[256];
int g_count = 0;

uint16_t g_leafBits[3][256];
int g_squares[511];
bool g_tablesReady = false;

void buildTables() {
    for (int v = 0; v < 256; ++v) {
        // Only the top five bits count. Interleaving them makes a leaf number shifted right by 3
        // its parent's number. The pixel (8, 0, 16) gives 4 | 0 | 8 = leaf 12, whose parent is 1.
        int top = v >> 3;
        uint16_t bits[3] = {0, 0, 0};
        for (int b = 0; b < 5; ++b) {
            if (top & (1 << b)) {
                // bit b of the channel goes to group b (groups of three, red highest)
                bits[0] |= uint16_t(1u << (b * 3 + 2));
                bits[1] |= uint16_t(1u << (b * 3 + 1));
                bits[2] |= uint16_t(1u << (b * 3 + 0));
            }
        }
        for (int c = 0; c < 3; ++c) g_leafBits[c][v] = bits[c];
    }
    // Shifted by 255 so that negative differences can be looked up.
    for (int d = -255; d <= 255; ++d) g_squares[d + 255] = d * d;
    g_tablesReady = true;
}

inline Node& node(int level, int index) { return g_tree[kLevelStart[level] + index]; }

inline uint32_t subtreeOf(const HeapEntry& e) { return node(e.level, e.node).subtree; }

// Keeps the smallest subtree count on top. The counts are read from the tree, so they must not
// change while the heap is in use.
void siftDown(int i) {
    for (;;) {
        int l = 2 * i + 1, r = l + 1, m = i;
        if (l < g_heapSize && subtreeOf(g_heap[l]) < subtreeOf(g_heap[m])) m = l;
        if (r < g_heapSize && subtreeOf(g_heap[r]) < subtreeOf(g_heap[m])) m = r;
        if (m == i) return;
        HeapEntry t = g_heap[i];
        g_heap[i] = g_heap[m];
        g_heap[m] = t;
        i = m;
    }
}

void assignPalette(int level, int index) {
    Node& n = node(level, index);
    // Children come before their parent. An inner node can be a colour itself and still have
    // children that were not merged.
    if (level < kLevels - 1) {
        for (int c = 7; c >= 0; --c)
            if (n.mask & (1 << c)) assignPalette(level + 1, index * 8 + c);
    }
    if (n.colours && g_count < 256) {
        n.index = uint8_t(g_count);
        // Adding half the count rounds the mean: a sum of 11 over 2 pixels gives 6.
        uint32_t half = n.colours / 2;
        g_pr[g_count] = uint8_t((n.r + half) / n.colours);
        g_pg[g_count] = uint8_t((n.g + half) / n.colours);
        g_pb[g_count] = uint8_t((n.b + half) / n.colours);
        ++g_count;
    }
}

inline int centre(int v) { return (v & ~7) | 4; }

int nearest(int r, int g, int b) {
    // Measured from the middle of the cell, 12 for values 8 to 15, so all colours of a cell get
    // the same answer and it can be cached. On a tie the lower index wins.
    int cr = centre(r), cg = centre(g), cb = centre(b);
    int best = 0, bestD = 0x7FFFFFFF;
    for (int i = 0; i < g_count; ++i) {
        int d = g_squares[g_pr[i] - cr + 255] + g_squares[g_pg[i] - cg + 255] +
                g_squares[g_pb[i] - cb + 255];
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

inline int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

inline int leafOf(const uint8_t* p) {
    return g_leafBits[0][p[0]] | g_leafBits[1][p[1]] | g_leafBits[2][p[2]];
}

// Centre of a leaf's colour cell per channel.
void leafCentre(int leaf, int* c) {
    int v[3] = {0, 0, 0};
    // Reverses g_leafBits: leaf 12 gives the channel values 1, 0, 2 and so the centres 12, 4, 20.
    for (int k = 0; k < 5; ++k)
        for (int ch = 0; ch < 3; ++ch) v[ch] |= ((leaf >> (k * 3 + 2 - ch)) & 1) << k;
    for (int ch = 0; ch < 3; ++ch) c[ch] = v[ch] * 8 + 4;
}

bool mapDithered(const uint8_t* rgb, uint8_t* out, int width, int height) {
    // Errors in sixteenths for this row and the next, with one cell of
    // margin on either side.
    size_t cells = size_t(width) + 2;
    int* cur = static_cast<int*>(calloc(cells * 3, sizeof(int)));
    int* next = static_cast<int*>(calloc(cells * 3, sizeof(int)));
    int16_t* cache = static_cast<int16_t*>(malloc(32768 * sizeof(int16_t)));
    if (!cur || !next || !cache) {
        free(cur);
        free(next);
        free(cache);
        return false;
    }
    for (int i = 0; i < 32768; ++i) cache[i] = -1;
    for (int y = 0; y < height; ++y) {
        // Rows alternate in direction, and step mirrors the error spread so that it runs ahead of
        // the scan.
        bool forward = (y % 2) == 0;
        int step = forward ? 1 : -1;
        for (int k = 0; k < width; ++k) {
            int x = forward ? k : width - 1 - k;
            const uint8_t* p = rgb + (size_t(y) * size_t(width) + size_t(x)) * 3;
            int* e = cur + size_t(x + 1) * 3;
            int c[3];
            // Adding 8 before the shift rounds the sixteenths: an error of 140 adds 9.
            for (int ch = 0; ch < 3; ++ch) c[ch] = clampInt(p[ch] + ((e[ch] + 8) >> 4), 0, 255);
            // Plain order, five bits per channel; this is not the interleaved leaf number.
            int cell = ((c[0] >> 3) << 10) | ((c[1] >> 3) << 5) | (c[2] >> 3);
            if (cache[cell] < 0) cache[cell] = int16_t(nearest(c[0], c[1], c[2]));
            int idx = cache[cell];
            out[size_t(y) * size_t(width) + size_t(x)] = uint8_t(idx);
            int pal[3] = {g_pr[idx], g_pg[idx], g_pb[idx]};
            for (int ch = 0; ch < 3; ++ch) {
                // The shares 7, 3, 5 and 1 add up to 16, so the whole limited error is passed on.
                // Shares beyond the row's ends land in the margin cells.
                int err = clampInt(c[ch] - pal[ch], -20, 20);
                cur[size_t(x + 1 + step) * 3 + ch] += err * 7;
                next[size_t(x + 1 - step) * 3 + ch] += err * 3;
                next[size_t(x + 1) * 3 + ch] += err * 5;
                next[size_t(x + 1 + step) * 3 + ch] += err * 1;
            }
        }
        int* t = cur;
        cur = next;
        next = t;
        // The buffer just used becomes the next row's and must start from zero.
        memset(next, 0, cells * 3 * sizeof(int));
    }
    free(cur);
    free(next);
    free(cache);
    return true;
}

}  // namespace

int bmp_QuantizeColourCount() { return g_count; }

int bmp_Quantize(const uint8_t* rgb, uint8_t* out, int width, int height, int colours, int dither,
                 uint8_t* palette) {
    if (!g_tablesReady) buildTables();
    if (width < 0 || height < 0) return 0;
    if ((width > 0 && height > 0) && (!rgb || !out)) return 0;
    colours = clampInt(colours, 1, 256);
    size_t pixels = size_t(width) * size_t(height);

    g_tree = static_cast<Node*>(calloc(kNodes, sizeof(Node)));
    g_heap = static_cast<HeapEntry*>(calloc(32768 + 1, sizeof(HeapEntry)));
    if (!g_tree || !g_heap) {
        free(g_tree);
        free(g_heap);
        g_tree = nullptr;
        g_heap = nullptr;
        return 0;
    }

    // 1. Histogram.
    for (size_t i = 0; i < pixels; ++i) node(5, leafOf(rgb + i * 3)).colours++;
    g_heapSize = 0;
    for (int leaf = 0; leaf < kLevelSize[5]; ++leaf) {
        Node& n = node(5, leaf);
        if (!n.colours) continue;
        n.subtree = n.colours;
        int c[3];
        leafCentre(leaf, c);
        // Sums use the cell centre, not the true pixel values: three pixels with red between 8 and
        // 15 add 36.
        n.r = n.colours * uint32_t(c[0]);
        n.g = n.colours * uint32_t(c[1]);
        n.b = n.colours * uint32_t(c[2]);
        int idx = leaf;
        // Adds the leaf's pixels to each ancestor and marks the path down to it.
        for (int level = 4; level >= 0; --level) {
            int child = idx & 7;
            idx >>= 3;
            Node& a = node(level, idx);
            a.subtree += n.colours;
            a.mask |= uint8_t(1 << child);
        }
        g_heap[g_heapSize++] = {5, leaf};
    }
    // Builds the heap bottom up, starting from the last entry that has a child.
    for (int i = g_heapSize / 2 - 1; i >= 0; --i) siftDown(i);

    // 2. Reduction.
    while (g_heapSize > colours) {
        HeapEntry e = g_heap[0];
        if (e.level == 0) break;  // the root has no parent
        Node& child = node(e.level, e.node);
        HeapEntry up = {uint8_t(e.level - 1), e.node >> 3};
        Node& parent = node(up.level, up.node);
        // A parent that was already a colour has its own heap entry, so the child's entry goes and
        // the count drops by one. Otherwise the parent takes the child's place and the count
        // stays. A colour's subtree exceeds that of anything left below it, so lower nodes merge
        // first.
        bool wasColour = parent.colours != 0;
        parent.colours += child.colours;
        parent.r += child.r;
        parent.g += child.g;
        parent.b += child.b;
        parent.mask &= uint8_t(~(1 << (e.node & 7)));
        child.colours = 0;
        if (wasColour) {
            g_heap[0] = g_heap[--g_heapSize];
        } else {
            g_heap[0] = up;
        }
        siftDown(0);
    }

    // 3. Palette.
    g_count = 0;
    if (g_heapSize) assignPalette(0, 0);

    // 4./5. Mapping.
    bool ok = true;
    if (pixels) {
        if (dither) {
            ok = mapDithered(rgb, out, width, height);
        } else {
            for (int leaf = 0; leaf < kLevelSize[5]; ++leaf) {
                Node& n = node(5, leaf);
                // Tests subtree, since colours is zero in merged leaves although pixels still map
                // through them.
                if (!n.subtree) continue;
                int c[3];
                leafCentre(leaf, c);
                n.index = uint8_t(nearest(c[0], c[1], c[2]));
            }
            for (size_t i = 0; i < pixels; ++i) out[i] = node(5, leafOf(rgb + i * 3)).index;
        }
    }

    free(g_tree);
    free(g_heap);
    g_tree = nullptr;
    g_heap = nullptr;
    if (!ok) return 0;
    // Takes 768 bytes: 256 reds, then greens, then blues. Only the first g_count entries of each
    // belong to this image.
    if (palette) {
        memcpy(palette, g_pr, 256);
        memcpy(palette + 256, g_pg, 256);
        memcpy(palette + 512, g_pb, 256);
    }
    return 1;
}
