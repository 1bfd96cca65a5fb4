// Identifiers to text and back.
#include "base/guid.h"

#include <cstdio>
#include <cstring>

// Turns an identifier into 35 characters of hex text and back; the 40-byte buffer leaves room for
// the closing zero, and the reader accepts what the writer makes.
void dd_GuidToText(const PlGuid& g, char out[40]) {
    std::snprintf(out, 40, "%08x-%04x-%04x-%02x%02x%02x%02x%02x%02x%02x%02x", g.Data1, g.Data2, g.Data3, g.Data4[0],
                  g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

bool dd_TextToGuid(const char* text, PlGuid* out) {
    if (!text || !out) return false;
    unsigned a = 0, b = 0, c = 0, d[8] = {};
    int used = 0;
    // The 11 counts the values only: %n is not counted and stores how many characters were read.
    if (std::sscanf(text, "%08x-%04x-%04x-%02x%02x%02x%02x%02x%02x%02x%02x%n", &a, &b, &c, &d[0], &d[1], &d[2], &d[3],
                    &d[4], &d[5], &d[6], &d[7], &used) != 11)
        return false;
    // Exactly the written form: 35 characters, nothing after them.
    if (used != 35 || text[used] != '\0') return false;
    PlGuid g;
    g.Data1 = a;
    g.Data2 = (uint16_t)b;
    g.Data3 = (uint16_t)c;
    for (int i = 0; i < 8; i++) g.Data4[i] = (uint8_t)d[i];
    *out = g;
    return true;
}
