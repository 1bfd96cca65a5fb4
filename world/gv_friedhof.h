// The graveyard record of a graveyard building (prototypes 72-74): its graves in up
// to four sections and the dead lying in them; creation, the old graves of a new
// graveyard, and the record's savegame form. The record lives beside the building,
// in its slot, and is reached through the building's handle word.
#pragma once
#include <cstdint>

#include "world/gm_records.h"

struct GebaeudeInst;
struct VfsFile;

struct Toter {
    int32_t personId;           // -1 empty
    char firstName[16];
    char familyName[16];
    uint8_t attributes[5];
    int32_t office;
    int32_t title;
    int32_t profession;
    int32_t sex;                // 0 male, 1 female
    int32_t headIcon;           // 255 none
    int32_t burialDay;
};

struct Grab {
    int32_t section;            // 0..3
    int32_t ownerId;            // -1 free
    int16_t familyMark;         // -1 free, 0x7fff no family
    uint16_t leaseEnd;          // game day
    uint8_t care;
    Toter* firstBody;           // the grave's places follow each other
};

struct GraveyardField {
    int32_t buildingId;
    int32_t sizeClass;          // 1..3
    Grab* sections[4];          // first grave of each section, null where the size lacks it
    uint8_t sectionOpen[4];
    Grab* graves;
    Toter* bodies;
};

enum : int { GV_SAVE_HEAD = 12, GV_SAVE_TOTER = 65, GV_SAVE_GRAB = 17 };

// Graves and body places of a size class (0 outside 1..3).
int gv_GraveCount(int sizeClass);
int gv_BodyCount(int sizeClass);
int gv_SectionGraves(int sizeClass, int section);
int gv_BodiesPerGrave(int section);

// A new record for a graveyard building of size class 1..3 (its prototype's level),
// attached to it; null for another building or without memory.
GraveyardField* gv_Alloc(GebaeudeInst* building);
void gv_Free(GebaeudeInst* building);
GraveyardField* gv_Get(const GebaeudeInst* building);
// Fills up to n free graves of section 0 with made-up old dead; the number filled.
int gv_AddAlteGraeber(GebaeudeInst* building, int n);

// The record as the savegame holds it: head, bodies, graves. A graveyard without a
// record writes size class 0 and nothing behind it. 1 or 0.
int gv_fio_Save(VfsFile* file, GebaeudeInst* building);
int gv_fio_Load(VfsFile* file, GebaeudeInst* building);
// Reads a record as gv_fio_Load would and keeps nothing.
int gv_fio_Check(VfsFile* file);
// The saved form in a buffer (the digest hashes it); its length, 0 without a record.
int gv_Serialise(const GebaeudeInst* building, uint8_t* out, int size);
enum : int { GV_SAVE_MAX = GV_SAVE_HEAD + 64 * GV_SAVE_TOTER + 30 * GV_SAVE_GRAB };

// Exchanges every slot's record with the given array (gm_SwapModell); frees one.
void gv_SwapRecords(GraveyardField* other[GM_MAX_GEBAEUDE]);
void gv_FreeRecord(GraveyardField* record);

// Fills the model's graveyard entries and the savegame's graveyard and laboratory
// records (gm_Install calls it, on the client and the server).
void gv_Open();
