// Field-by-field writing and reading of the savegame, shared by its sections. A
// writer or reader that failed once stays failed, so a section tests it at its end.
#pragma once
#include <cstdint>
#include <cstring>

#include "platform/bytes.h"
#include "base/vfs.h"
#include "world/save/ls_file.h"

struct LsW {
    VfsFile* f;
    bool ok = true;
    explicit LsW(VfsFile* file) : f(file) {}
    void bytes(const void* p, int n)
    {
        if (ok && n > 0 && vfs_fwrite(p, 1, size_t(n), f) != n)
            ok = false;
    }
    void u8(uint8_t v) { bytes(&v, 1); }
    void u16(uint16_t v)
    {
        uint8_t b[2];
        by_PutU16(b, v);
        bytes(b, 2);
    }
    void i32(int32_t v)
    {
        uint8_t b[4];
        by_PutI32(b, v);
        bytes(b, 4);
    }
    void f32(float v)
    {
        uint8_t b[4];
        by_PutF32(b, v);
        bytes(b, 4);
    }
    // n bytes of a record from a byte offset.
    void at(const void* record, int offset, int n) { bytes(static_cast<const uint8_t*>(record) + offset, n); }
    void time(const GameTime& t)
    {
        i32(t.tag);
        u16(t.stunde);
        i32(t.minute);
        i32(t.sekunde);
    }
    void zeros(int n)
    {
        static const uint8_t z[256] = {};
        while (ok && n > 0) {
            int k = n > 256 ? 256 : n;
            bytes(z, k);
            n -= k;
        }
    }
};

struct LsR {
    VfsFile* f;
    bool ok = true;
    explicit LsR(VfsFile* file) : f(file) {}
    void bytes(void* p, int n)
    {
        if (!ok || n <= 0)
            return;
        if (!ls_ReadChecked(p, 1, size_t(n), f)) {
            ok = false;
            std::memset(p, 0, size_t(n));
        }
    }
    uint8_t u8()
    {
        uint8_t v = 0;
        bytes(&v, 1);
        return v;
    }
    uint16_t u16()
    {
        uint8_t b[2] = {};
        bytes(b, 2);
        return by_GetU16(b);
    }
    int32_t i32()
    {
        uint8_t b[4] = {};
        bytes(b, 4);
        return by_GetI32(b);
    }
    float f32()
    {
        uint8_t b[4] = {};
        bytes(b, 4);
        return by_GetF32(b);
    }
    void at(void* record, int offset, int n) { bytes(static_cast<uint8_t*>(record) + offset, n); }
    GameTime time()
    {
        GameTime t{};
        t.tag = i32();
        t.stunde = u16();
        t.minute = i32();
        t.sekunde = i32();
        return t;
    }
    void skip(int n)
    {
        uint8_t b[256];
        while (ok && n > 0) {
            int k = n > 256 ? 256 : n;
            bytes(b, k);
            n -= k;
        }
    }
};

// Set while the load only checks the file (nothing outside the stored model changes);
// cleared for the pass that keeps what it reads.
extern bool ls_Checking;
// Logs a refused file or section: "function(): text".
void ls_Refuse(const char* function, const char* format, long a = 0, long b = 0);
// The character slots the person section read (kept until the fix-up).
extern int32_t ls_FigurSlot[768];
// Objects loaded by the object section.
extern int32_t ls_GeladeneObjekte;
// Identifiers the person section left for the fix-up: judges, persons of kind 11.
extern int32_t ls_RichterId[2];
extern int32_t ls_Art11Id[8];
extern int32_t ls_StadtPersonId;
// The command section was taken over in this load (its status entries await the fix-up).
extern bool ls_CommandsLoaded;
// A foreign section: its writer, or its check or reader by the pass; 0 and a log line
// without an owner.
int ls_SaveSection(int id, VfsFile* f);
int ls_LoadSection(int id, VfsFile* f);
