// Little-endian byte access at a pointer, and a growing byte buffer.
// Header-only and free of other modules, so every layer may use it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

inline uint16_t by_GetU16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t by_GetU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline int32_t by_GetI32(const uint8_t* p)
{
    return int32_t(by_GetU32(p));
}
inline float by_GetF32(const uint8_t* p)
{
    uint32_t u = by_GetU32(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

inline void by_PutU16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void by_PutU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline void by_PutI32(uint8_t* p, int32_t v)
{
    by_PutU32(p, uint32_t(v));
}
inline void by_PutF32(uint8_t* p, float v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    by_PutU32(p, u);
}

// Appending to a byte vector.
inline void by_AddU16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void by_AddU32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// Writing at an offset of a byte vector, which grows with zeros when short.
inline void by_SetU16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    if (b.size() < at + 2) b.resize(at + 2, 0);
    by_PutU16(b.data() + at, v);
}
inline void by_SetU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    if (b.size() < at + 4) b.resize(at + 4, 0);
    by_PutU32(b.data() + at, v);
}

struct ByteWriter {
    std::vector<uint8_t> b;
    void u8(uint8_t v) { b.push_back(v); }
    void u16(uint16_t v) { by_AddU16(b, v); }
    void u32(uint32_t v) { by_AddU32(b, v); }
    void i32(int32_t v) { by_AddU32(b, uint32_t(v)); }
    void f32(float v)
    {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        by_AddU32(b, u);
    }
    void bytes(const void* p, size_t n)
    {
        const uint8_t* s = static_cast<const uint8_t*>(p);
        b.insert(b.end(), s, s + n);
    }
    // The text, cut to at most max characters, and its terminating zero.
    void text(const char* s, size_t max = SIZE_MAX)
    {
        bytes(s, strnlen(s, max));
        b.push_back(0);
    }
    void text(const std::string& s)
    {
        bytes(s.data(), s.size());
        b.push_back(0);
    }
};
