// Builders of the person commands.
#include "world/cm_person.h"

#include <cstring>

#include "world/hooks/ai_model_hooks.h"
#include "world/cm_queue.h"
#include "world/cm_record.h"
#include "world/gm_gebaeude.h"
#include "world/gm_homes.h"
#include "world/gm_spieler.h"

namespace {

// Copies at most 16 bytes and adds no terminator, so a name of 16 characters fills its field
// completely and a reader must stop at 16 by itself. Bytes behind a shorter name stay as the
// record had them; a null name leaves the whole field untouched.
void putName(cm_Command* r, int offset, const char* name)
{
    if (!name)
        return;
    size_t n = strnlen(name, 16);
    std::memcpy(cm_Bytes(r, offset), name, n);
}

}  // namespace

// The fields start at 20, not 16; the four bytes before them stay as cm_Blank left them. The
// fields are packed without alignment, so widening one moves each field behind it.
int cm_RequestCreateChr(int art, int32_t vater, int32_t mutter, int alter, int32_t building, int beruf,
                        int dienerArt, int geschlecht)
{
    cm_Command r = cm_Blank(CM_CREATE_CHR);
    cm_SetU8(&r, 20, uint8_t(art));
    cm_SetI32(&r, 21, vater);
    cm_SetI32(&r, 25, mutter);
    cm_SetU16(&r, 29, uint16_t(alter));
    cm_SetI32(&r, 31, building);
    cm_SetU8(&r, 35, uint8_t(beruf));
    cm_SetU8(&r, 36, uint8_t(dienerArt));
    cm_SetU8(&r, 37, uint8_t(geschlecht));
    return cm_PutCommand(&r);
}

int cm_RequestCreateChrNamed(int32_t vater, int32_t mutter, int alter, int beruf, int32_t wappen,
                             int geschlecht, int glaube, const char* vorname, const char* name)
{
    cm_Command r = cm_Blank(CM_CREATE_CHR_NAMED);
    cm_SetI32(&r, 20, vater);
    cm_SetI32(&r, 24, mutter);
    cm_SetU16(&r, 28, uint16_t(alter));
    cm_SetU8(&r, 30, uint8_t(beruf));
    cm_SetI32(&r, 31, wappen);
    cm_SetU8(&r, 35, uint8_t(geschlecht));
    cm_SetU8(&r, 36, uint8_t(glaube));
    // The two name fields touch: 37 to 52 and 53 to 68. A first name of 16 characters runs
    // straight into the second name.
    putName(&r, 37, vorname);
    putName(&r, 53, name);
    return cm_PutCommand(&r);
}

int cm_RequestInheritSpieler(int32_t dead, int32_t heir)
{
    cm_Command r = cm_Blank(CM_INHERIT_SPIELER);
    cm_SetI32(&r, 16, dead);
    cm_SetI32(&r, 20, heir);
    return cm_PutCommand(&r);
}

int cm_RequestChangeRelation(int32_t a, int32_t b, int32_t value, int32_t mode)
{
    cm_Command r = cm_Blank(CM_CHANGE_RELATION);
    cm_SetI32(&r, 16, a);
    cm_SetI32(&r, 20, b);
    cm_SetI32(&r, 24, value);
    cm_SetI32(&r, 28, mode);
    // Factor and drift level are read when the command is built and travel with it, so later
    // changes of the hooks' values don't alter a queued command. Without hooks they are 1.0 and 0.
    cm_SetF32(&r, 32, ai_ModelHooks.relationFactor ? ai_ModelHooks.relationFactor() : 1.0f);
    cm_SetI32(&r, 36, ai_ModelHooks.driftLevel ? ai_ModelHooks.driftLevel() : 0);
    return cm_PutCommand(&r);
}

int cm_RequestKillSpieler(int32_t person, int32_t mode)
{
    cm_Command r = cm_Blank(CM_KILL_SPIELER);
    cm_SetI32(&r, 16, person);
    cm_SetI32(&r, 20, mode);
    return cm_PutCommand(&r);
}

// Chooses the resident and the home now, at request time, and sends the choice as two identifiers:
// the home at 20 and the person to reuse at 25, with -1 for none.
int cm_RequestCreateNpc(int32_t workplace, int art, int dienerArt, int beruf)
{
    // -1 is ruled out before the lookup; an identifier that finds no building ends the same way.
    GebaeudeInst* g = workplace == -1 ? nullptr : gm_GetGebaeude(workplace);
    if (!g)
        return -1;
    cm_Command r = cm_Blank(CM_CREATE_NPC);
    cm_SetI32(&r, 16, workplace);
    cm_SetU8(&r, 24, uint8_t(art));
    cm_SetU8(&r, 29, uint8_t(dienerArt));
    cm_SetU8(&r, 30, uint8_t(beruf));
    // Both stay -1 when nobody is free and no home is found; the command is sent even then.
    int32_t home = -1, reuse = -1;
    if (Spieler* s = gm_FindDienstbote(g, dienerArt, beruf)) {
        reuse = s->id;
        // A reused resident who already has a home keeps it: home stays -1 and no search is made.
        if (!s->hWohnung)
            if (GebaeudeInst* h = gm_FindWohnung(g))
                home = h->id;
    } else if (GebaeudeInst* h = gm_FindWohnung(g)) {
        home = h->id;
    }
    cm_SetI32(&r, 20, home);
    cm_SetI32(&r, 25, reuse);
    return cm_PutCommand(&r);
}

int cm_RequestSetBeruf(int32_t person, int beruf)
{
    cm_Command r = cm_Blank(CM_SET_BERUF);
    cm_SetI32(&r, 16, person);
    cm_SetU8(&r, 20, uint8_t(beruf));
    return cm_PutCommand(&r);
}

// Offsets 16 to 19, 21 to 22 and 34 to 37 are not set here and keep what cm_Blank put there.
int cm_RequestCreateChrTimed(int art, int32_t building, int32_t room, int beruf, int dienerArt, int prot,
                             const char* name)
{
    cm_Command r = cm_Blank(CM_CREATE_CHR_TIMED);
    cm_SetU8(&r, 20, uint8_t(art));
    cm_SetI32(&r, 23, building);
    cm_SetI32(&r, 27, room);
    cm_SetU8(&r, 31, uint8_t(beruf));
    cm_SetU8(&r, 32, uint8_t(dienerArt));
    cm_SetU8(&r, 33, uint8_t(prot));
    putName(&r, 38, name);
    return cm_PutCommand(&r);
}

int cm_RequestAddAP(int32_t person, int32_t change)
{
    cm_Command r = cm_Blank(CM_ADD_AP);
    cm_SetI32(&r, 16, person);
    cm_SetI32(&r, 20, change);
    return cm_PutCommand(&r);
}

int cm_RequestAddAbwesenheit(int32_t person, int32_t rounds, int32_t flag)
{
    cm_Command r = cm_Blank(CM_ADD_ABWESENHEIT);
    cm_SetI32(&r, 16, person);
    cm_SetI32(&r, 20, rounds);
    cm_SetI32(&r, 24, flag);
    return cm_PutCommand(&r);
}

int cm_RequestAddTalent(int32_t person, int32_t index, int32_t change)
{
    cm_Command r = cm_Blank(CM_ADD_TALENT);
    cm_SetI32(&r, 16, person);
    cm_SetI32(&r, 20, index);
    cm_SetI32(&r, 24, change);
    return cm_PutCommand(&r);
}
