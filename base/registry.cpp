/*
 * Typed settings on top of the rs_ store calls. Reads check the stored kind as well as the result,
 * so a value of another kind counts as absent. The Read functions return 1 or 0 and leave the
 * output alone on failure; the Get functions turn a failure into 0, which a stored 0 also gives.
 * Floats travel through the string functions.
 */
#include "base/registry.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/regstore.h"

namespace {
constexpr uint32_t kStringRoom = 128;
}

int reg_OpenKey(const char* subKey, int mode) {
    if (mode != REG_READ && mode != REG_WRITE) return -1;
    std::string path = "Software\\Brenkhaus\\";
    if (subKey) path += subKey;
    return rs_OpenKey(path.c_str(), mode == REG_WRITE);
}

int reg_CloseKey(int key) { return rs_CloseKey(key); }

int reg_ReadInt(int key, const char* name, int* out) {
    int kind = 0;
    uint32_t v = 0, size = sizeof v;
    // size goes in as the room available and comes back as the stored length.
    if (rs_QueryValue(key, name, &kind, &v, &size) != RS_OK || kind != RS_KIND_DWORD || size != 4)
        return 0;
    if (out) *out = int(v);
    return 1;
}

int reg_GetInt(int key, const char* name) {
    int v = 0;
    return reg_ReadInt(key, name, &v) ? v : 0;
}

int reg_ReadString(int key, const char* name, char* out) {
    char buf[kStringRoom];
    int kind = 0;
    uint32_t size = kStringRoom;
    if (rs_QueryValue(key, name, &kind, buf, &size) != RS_OK || kind != RS_KIND_STRING) return 0;
    // The stored terminator is counted; a value without one is ended here,
    // if there is room.
    if (size == 0 || buf[size - 1] != 0) {
        // A value that fills all 128 bytes without a zero has no place left for one.
        if (size >= kStringRoom) return 0;
        buf[size++] = 0;
    }
    // Copies up to the first zero, so anything stored behind an embedded one is dropped.
    if (out) memcpy(out, buf, strlen(buf) + 1);
    return 1;
}

int reg_ReadFloat(int key, const char* name, float* out) {
    char text[kStringRoom];
    if (!reg_ReadString(key, name, text)) return 0;
    errno = 0;
    char* end = nullptr;
    double v = strtod(text, &end);
    // Rejects text without a leading number and a value too small for a double; a plain "0" leaves
    // errno at 0 and passes.
    if (end == text || (v == 0.0 && errno != 0)) return 0;
    if (out) *out = float(v);
    return 1;
}

float reg_GetFloat(int key, const char* name) {
    float v = 0.0f;
    return reg_ReadFloat(key, name, &v) ? v : 0.0f;
}

int reg_WriteInt(int key, const char* name, int value) {
    uint32_t v = uint32_t(value);
    return rs_SetValue(key, name, RS_KIND_DWORD, &v, sizeof v);
}

int reg_WriteString(int key, const char* name, const char* text) {
    if (!text) text = "";
    return rs_SetValue(key, name, RS_KIND_STRING, text, uint32_t(strlen(text) + 1));
}

int reg_WriteFloat(int key, const char* name, float value) {
    char text[64];
    // Six decimals are kept, so 0.0000001 is stored as "0.000000". The largest float needs 47
    // characters and fits.
    snprintf(text, sizeof text, "%f", double(value));
    return reg_WriteString(key, name, text);
}
