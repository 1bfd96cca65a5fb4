// Pictures of the demo data set from small recipes: a fill, rectangles and a
// seeded grain, written as 24-bit bitmaps or raw red-green-blue files.
#include "tools/demodata/dd_parts.h"

#include <cstdint>
#include <vector>

#include "tools/demodata/dd_source.h"
#include "tools/writers/bmp_writer.h"

namespace {

// An empty path means that no picture has been started; finish() and the command loop both test
// for it.
struct Picture {
    std::string path;
    std::string format;
    int width = 0, height = 0;
    // Holds width * height * 3 bytes, three per pixel in red, green, blue order.
    std::vector<uint8_t> rgb;   // top-down rows
};

// Clips pixel by pixel, so a rectangle may lie partly or wholly outside the picture: x = -2 with w
// = 5 paints columns 0 to 2.
void rect(Picture& p, long x, long y, long w, long h, uint8_t r, uint8_t g, uint8_t b)
{
    for (long yy = y; yy < y + h; yy++)
        for (long xx = x; xx < x + w; xx++) {
            if (xx < 0 || yy < 0 || xx >= p.width || yy >= p.height)
                continue;
            uint8_t* px = &p.rgb[(static_cast<size_t>(yy) * p.width + xx) * 3];
            px[0] = r;
            px[1] = g;
            px[2] = b;
        }
}

// Adds a grain of +-amount to every channel from a fixed linear congruential walk.
void grain(Picture& p, long amount, uint32_t seed)
{
    uint32_t s = seed;
    for (uint8_t& c : p.rgb) {
        // Unsigned arithmetic wraps modulo 2^32, so the same seed and amount repeat the same
        // grain.
        s = s * 1103515245u + 12345u;
        // With amount 3 the remainder is 0 to 6 and d is -3 to 3; amount 0 gives modulus 1 and
        // changes nothing.
        long d = static_cast<long>((s >> 16) % static_cast<uint32_t>(2 * amount + 1)) - amount;
        long v = c + d;
        // Clamps before narrowing: 250 + 10 becomes 255 instead of wrapping to 4.
        c = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

void finish(const std::string& outDir, const Picture& p)
{
    if (p.path.empty())
        return;
    // The raw form is the bare pixel buffer without a header, so its reader has to know the width
    // and height.
    if (p.format == "rgb") {
        dd_WriteFile(outDir, p.path, p.rgb);
        return;
    }
    BmpSpec spec;
    spec.width = p.width;
    spec.height = p.height;
    spec.bpp = 24;
    spec.data = bmpw_Rows(p.rgb, p.width, p.height, 3, false, true);
    dd_WriteFile(outDir, p.path, bmpw_Build(spec));
}

} // namespace

// Commands change the current picture in file order: later rectangles cover earlier ones, and a
// grain touches only what is painted before it.
void dd_WritePictures(const std::string& dataDir, const std::string& outDir)
{
    Picture cur;
    for (const DdLine& l : dd_ReadSource(dataDir, "pictures/pictures.txt")) {
        const std::string& op = l.words.at(0);
        l.only_keys({});
        if (op == "picture") {
            // The previous picture is complete only when the next one begins, and must be written
            // before cur is replaced.
            finish(outDir, cur);
            if (l.words.size() != 5)
                l.fail("expected: picture PATH WIDTH HEIGHT bmp24|rgb");
            cur = Picture{};
            cur.path = l.words[1];
            if (cur.path.find("..") != std::string::npos || cur.path[0] == '/')
                l.fail("path '" + cur.path + "' leaves the output folder");
            cur.width = static_cast<int>(l.number_at(2, 1, 4096));
            cur.height = static_cast<int>(l.number_at(3, 1, 4096));
            cur.format = l.words[4];
            if (cur.format != "bmp24" && cur.format != "rgb")
                l.fail("unknown format '" + cur.format + "'");
            // The new picture starts black, so areas that no command paints stay 0.
            cur.rgb.assign(static_cast<size_t>(cur.width) * cur.height * 3, 0);
            continue;
        }
        if (cur.path.empty())
            l.fail("'" + op + "' before the first picture");
        if (op == "fill") {
            if (l.words.size() != 4)
                l.fail("expected: fill R G B");
            rect(cur, 0, 0, cur.width, cur.height, uint8_t(l.number_at(1, 0, 255)),
                 uint8_t(l.number_at(2, 0, 255)), uint8_t(l.number_at(3, 0, 255)));
        } else if (op == "rect") {
            if (l.words.size() != 8)
                l.fail("expected: rect X Y W H R G B");
            rect(cur, l.number_at(1, -4096, 4096), l.number_at(2, -4096, 4096), l.number_at(3, 0, 4096),
                 l.number_at(4, 0, 4096), uint8_t(l.number_at(5, 0, 255)), uint8_t(l.number_at(6, 0, 255)),
                 uint8_t(l.number_at(7, 0, 255)));
        } else if (op == "grain") {
            if (l.words.size() != 3)
                l.fail("expected: grain AMOUNT SEED");
            grain(cur, l.number_at(1, 0, 127), static_cast<uint32_t>(l.number_at(2, 0, 0x7fffffff)));
        } else {
            l.fail("unknown command '" + op + "'");
        }
    }
    // No further picture line follows the last picture, so it is written here; a source without
    // pictures writes nothing.
    finish(outDir, cur);
}
