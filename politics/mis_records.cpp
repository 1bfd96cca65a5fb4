/*
 * Keeps a fixed table of mission records, where mission 0 marks a free slot, and stores it in the
 * savegame behind the scenario byte. Load and check share one reader that fills a separate buffer;
 * load copies it over the live table after a complete read. Installing the section also clears the
 * table, so it must come before missions are added or loaded.
 */
#include "politics/mis_records.h"

#include <cstring>

#include "politics/mis_history_menus.h"
#include "world/save/ls_hooks.h"
#include "world/save/ls_io.h"

MisAuftrag mis_Auftrag[MIS_RECORDS];

namespace {

bool readSection(VfsFile* f, uint8_t* scenario, MisAuftrag* records)
{
    LsR r(f);
    *scenario = r.u8();
    // The fields must be read in the order mis_fio_Save writes them, since nothing in the stream
    // names them.
    for (int i = 0; i < MIS_RECORDS; ++i) {
        MisAuftrag& a = records[i];
        a.mission = r.i32();
        a.person = r.i32();
        a.start = r.time();
        a.reserve = r.i32();
        a.progress = r.i32();
        a.success = r.u8();
    }
    if (!r.ok)
        ls_Refuse("mis_fio_Load", "the missions section ends early");
    return r.ok;
}

int save(VfsFile* f) { return mis_fio_Save(f); }
int load(VfsFile* f) { return mis_fio_Load(f); }
int check(VfsFile* f) { return mis_fio_Check(f); }

}  // namespace

void mis_Init()
{
    for (MisAuftrag& a : mis_Auftrag)
        a = MisAuftrag{};
}

void mis_Reset()
{
    mis_Init();
}

int mis_AddMission(int32_t personId, int32_t mission)
{
    for (int i = 0; i < MIS_RECORDS; ++i) {
        if (mis_Auftrag[i].mission == 0) {
            mis_Auftrag[i] = MisAuftrag{};
            // A mission number of 0 is stored as -1, because 0 would leave the slot marked free
            // and the next call would take it again.
            mis_Auftrag[i].mission = mission ? mission : -1;
            mis_Auftrag[i].person = personId;
            return i;
        }
    }
    return -1;
}

int mis_fio_Save(VfsFile* f)
{
    if (!f)
        return 0;
    LsW w(f);
    w.u8(mis_CategoryByte);
    for (const MisAuftrag& a : mis_Auftrag) {
        w.i32(a.mission);
        w.i32(a.person);
        w.time(a.start);
        w.i32(a.reserve);
        w.i32(a.progress);
        w.u8(a.success);
    }
    return w.ok ? 1 : 0;
}

int mis_fio_Load(VfsFile* f)
{
    // Static keeps the 128 records off the stack; each call overwrites them.
    static MisAuftrag records[MIS_RECORDS];
    uint8_t scenario = 0;
    if (!readSection(f, &scenario, records))
        return 0;
    // The category changes together with the records, after the read has succeeded.
    mis_CategoryByte = scenario;
    std::memcpy(mis_Auftrag, records, sizeof mis_Auftrag);
    return 1;
}

int mis_fio_Check(VfsFile* f)
{
    static MisAuftrag records[MIS_RECORDS];
    uint8_t scenario = 0;
    return readSection(f, &scenario, records) ? 1 : 0;
}

void mis_InstallSaveSection()
{
    mis_Init();
    ls_Hooks.section[LS_SEC_MISSIONEN] = LsSection{save, load, check};
}

void mis_RemoveSaveSection()
{
    ls_Hooks.section[LS_SEC_MISSIONEN] = LsSection{};
}
