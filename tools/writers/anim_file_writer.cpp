/*
 * Turns key-frame and vertex animation descriptions into byte vectors by appending front to back,
 * so the order of the statements is the file layout. A count in the description is stored as given
 * unless it is negative, when the number of items really held is used; a caller can thus declare a
 * count that differs from the data. The finished bytes go to animw_WriteFile as a separate step.
 */
#include "tools/writers/anim_file_writer.h"

#include <cstring>
#include <fstream>

#include "platform/bytes.h"

namespace {

void addF(std::vector<uint8_t>& b, float f)
{
    // Copying the bits keeps the float encoding: 1.0f is added as 0x3F800000, where a cast would
    // add 1.
    uint32_t u;
    std::memcpy(&u, &f, 4);
    by_AddU32(b, u);
}

void addV(std::vector<uint8_t>& b, const D3Vector& v)
{
    addF(b, v.x);
    addF(b, v.y);
    addF(b, v.z);
}

void addCodeInt(std::vector<uint8_t>& b, uint8_t code, int32_t v)
{
    b.push_back(code);
    by_AddU32(b, uint32_t(v));
}

}  // namespace

std::vector<uint8_t> oamw_Build(const OamDesc& d)
{
    std::vector<uint8_t> b;
    by_AddU32(b, d.magic);
    by_AddU32(b, uint32_t(d.keyCount >= 0 ? d.keyCount : int32_t(d.keys.size())));
    by_AddU32(b, uint32_t(d.playFlags));
    by_AddU32(b, uint32_t(d.arrayCount >= 0 ? d.arrayCount : int32_t(d.keys.size())));
    by_AddU32(b, uint32_t(d.elementSize));
    for (const OamKey& k : d.keys) {
        by_AddU32(b, uint32_t(k.duration));
        addV(b, k.position);
        by_AddU32(b, 0);
        addV(b, k.rotation);
        // The fields above take 4 + 12 + 4 + 12 = 32 bytes, so 14 zero words complete the 88
        // bytes, whatever elementSize declares.
        for (int i = 0; i < 88 - 32; i += 4) by_AddU32(b, 0);   // tangents and reserved words
    }
    return b;
}

std::vector<uint8_t> bafw_Build(const BafDesc& d)
{
    std::vector<uint8_t> b = {'B', 'A', 'F', '1'};
    if (d.start) addCodeInt(b, 48, 0);
    if (d.version) addCodeInt(b, 1, int32_t(*d.version));
    addCodeInt(b, 35, d.frameCount >= 0 ? d.frameCount : int32_t(d.frames.size()));
    if (d.dummyCount) addCodeInt(b, 55, *d.dummyCount);
    if (d.fixedVertices) addCodeInt(b, 52, *d.fixedVertices);
    if (d.loopStart) addCodeInt(b, 41, *d.loopStart);
    if (d.loopEnd) addCodeInt(b, 42, *d.loopEnd);
    for (const BafFrame& f : d.frames) {
        addCodeInt(b, 24, f.stamp);
        addCodeInt(b, 25, f.declaredVertices >= 0 ? f.declaredVertices : int32_t(f.vertices.size()));
        // No count follows code 33; the number of vertices stands only in the value of code 25.
        b.push_back(33);
        for (const D3Vector& v : f.vertices) addV(b, v);
        b.push_back(40);
        if (f.root) {
            b.push_back(49);
            addV(b, *f.root);
            addV(b, f.rootRotation);
        }
        for (const BafDummy& m : f.dummies) {
            if (!m.name.empty()) {
                b.push_back(56);
                b.insert(b.end(), m.name.begin(), m.name.end());
                b.push_back(0);
            }
            b.push_back(57);
            addV(b, m.position);
            b.push_back(58);
            addV(b, m.rotation);
        }
    }
    if (d.end) b.push_back(47);
    return b;
}

BafDesc bafw_Simple(int frames, int vertices)
{
    BafDesc d;
    for (int f = 0; f < frames; f++) {
        BafFrame fr;
        fr.stamp = f;
        for (int v = 0; v < vertices; v++) fr.vertices.push_back({float(v + f), float(v), 0.0f});
        d.frames.push_back(fr);
    }
    return d;
}

bool animw_WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // After a failed open the write does nothing and the stream stays in its failed state, so this
    // gives false.
    return bool(f);
}
