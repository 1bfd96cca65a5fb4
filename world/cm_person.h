// Builders of the person commands: creation of persons, the heir's takeover, removal,
// relations, town residents, profession, action points, absence and attributes.
#pragma once
#include <cstdint>

enum : int {
    CM_CREATE_CHR = 11, CM_CREATE_CHR_NAMED = 12, CM_INHERIT_SPIELER = 13, CM_CHANGE_RELATION = 27,
    CM_KILL_SPIELER = 33, CM_CREATE_NPC = 61, CM_SET_BERUF = 72, CM_CREATE_CHR_TIMED = 73,
    CM_ADD_AP = 90, CM_ADD_ABWESENHEIT = 91, CM_ADD_TALENT = 93,
};

int cm_RequestCreateChr(int art, int32_t vater, int32_t mutter, int alter, int32_t building, int beruf,
                        int dienerArt, int geschlecht);
// Names are copied with at most 16 characters.
int cm_RequestCreateChrNamed(int32_t vater, int32_t mutter, int alter, int beruf, int32_t wappen,
                             int geschlecht, int glaube, const char* vorname, const char* name);
int cm_RequestInheritSpieler(int32_t dead, int32_t heir);
// Mode 0-4; the builder adds the scheduler's scaling factor and drift level.
int cm_RequestChangeRelation(int32_t a, int32_t b, int32_t value, int32_t mode);
int cm_RequestKillSpieler(int32_t person, int32_t mode);
// A town resident for the workplace: a free resident who can take the job (marked as
// taken) or a new one, with a home near the workplace. -1 without a workplace.
int cm_RequestCreateNpc(int32_t workplace, int art, int dienerArt, int beruf);
int cm_RequestSetBeruf(int32_t person, int beruf);
int cm_RequestCreateChrTimed(int art, int32_t building, int32_t room, int beruf, int dienerArt, int prot,
                             const char* name);
// Adds change to the person's action points (the executor clamps to 0..50).
int cm_RequestAddAP(int32_t person, int32_t change);
int cm_RequestAddAbwesenheit(int32_t person, int32_t rounds, int32_t flag);
int cm_RequestAddTalent(int32_t person, int32_t index, int32_t change);
