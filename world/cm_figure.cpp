// Builders of the figure and movement commands.
#include "world/cm_figure.h"

#include <cstring>

#include "base/error.h"
#include "world/cm_queue.h"
#include "world/cm_record.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_spieler.h"

namespace {

// Copies at most size - 1 characters; the rest of the field stays zero.
void putText(cm_Command* r, int offset, int size, const char* text)
{
    // A null text leaves the field untouched. No terminator is written, so the field must still be
    // zero when this runs, and a text that fills it keeps its last byte as the end: size 32 takes
    // 31 characters.
    if (text)
        std::memcpy(cm_Bytes(r, offset), text, strnlen(text, size_t(size - 1)));
}

// Starts a record with the identifier at offset 16, so the callers put their own fields from 20
// on. Some of them pass a person's identifier here instead of a figure's.
cm_Command figureRecord(int type, int32_t figure)
{
    cm_Command r = cm_Blank(type);
    cm_SetI32(&r, 16, figure);
    return r;
}

}  // namespace

int cm_RequestChrWalk(int32_t figure, int x, int y, int universe)
{
    cm_Command r = figureRecord(CM_CHR_WALK, figure);
    cm_SetI32(&r, 20, x);
    cm_SetI32(&r, 24, y);
    cm_SetI32(&r, 28, universe);
    return cm_PutCommand(&r);
}

int cm_RequestChrWalkToDummy(int32_t figure, int32_t building, int32_t object, const char* dummy)
{
    cm_Command r = figureRecord(CM_CHR_WALK_TO_DUMMY, figure);
    cm_SetI32(&r, 20, building);
    cm_SetI32(&r, 24, object);
    putText(&r, 28, 32, dummy);
    return cm_PutCommand(&r);
}

int cm_RequestChrMoveToUniverse(int32_t figure, int32_t building, int32_t room, const char* dummy)
{
    cm_Command r = figureRecord(CM_CHR_MOVE_TO_UNIVERSE, figure);
    cm_SetI32(&r, 20, building);
    cm_SetI32(&r, 24, room);
    // A name of 31 characters still fits with its closing zero. From 32 on the name is left out
    // rather than cut, yet the command is sent all the same.
    if (dummy && strnlen(dummy, 32) >= 32)
        err_Message("cm_RequestChrMoveToUniverse(): dummyname is too long...");
    else
        putText(&r, 28, 32, dummy);
    return cm_PutCommand(&r);
}

int cm_RequestChrStop(int32_t figure)
{
    cm_Command r = figureRecord(CM_CHR_STOP, figure);
    return cm_PutCommand(&r);
}

int cm_RequestChrSetPos(int32_t figure, const float* pos, const float* dir)
{
    cm_Command r = figureRecord(CM_CHR_SET_POS, figure);
    // The position fills offsets 20, 24 and 28, the direction 36, 40 and 44; the four bytes at 32
    // are not written here. A null pointer sends three zeros.
    for (int i = 0; i < 3; i++) {
        cm_SetF32(&r, 20 + 4 * i, pos ? pos[i] : 0.0f);
        cm_SetF32(&r, 36 + 4 * i, dir ? dir[i] : 0.0f);
    }
    return cm_PutCommand(&r);
}

int cm_RequestChrFade(int32_t figure, int in)
{
    cm_Command r = figureRecord(CM_CHR_FADE, figure);
    // Any nonzero value goes out as 1.
    cm_SetI32(&r, 20, in ? 1 : 0);
    return cm_PutCommand(&r);
}

int cm_RequestChrCreate(int32_t person, int32_t building, int32_t object)
{
    cm_Command r = figureRecord(CM_CHR_CREATE, person);
    cm_SetI32(&r, 20, building);
    cm_SetI32(&r, 24, object);
    return cm_PutCommand(&r);
}

int cm_RequestChrGotoBuilding(int32_t person, int32_t building, int32_t room, const char* dummy, int flag,
                              const char* label)
{
    Spieler* s = gm_GetSpieler(person);
    // Checked before a record is built, so nothing is queued for an unknown person or one whose
    // lebt is 0.
    if (!s || s->lebt == 0)
        return -1;
    // The room is looked up only when the caller gave neither flag nor room. If the building is
    // unknown or no room is found, room stays -1 and the flag is set instead. With the flag
    // already set, a room of -1 goes out unchanged.
    if (!flag && room == -1) {
        GebaeudeInst* g = gm_GetGebaeude(building);
        ObjektInst* raum = nullptr;
        if (g)
            raum = gm_IsAmtsgebaeude(g) ? gm_FindInListe(gm_ListOf(g), 253) : gm_GetHauptraum(g);
        if (raum)
            room = raum->id;
        else
            flag = 1;
    }
    cm_Command r = figureRecord(CM_CHR_GOTO_BUILDING, person);
    cm_SetI32(&r, 20, building);
    cm_SetI32(&r, 24, room);
    // The flag takes a single byte, so the two 32-byte texts follow unaligned at 29 and 61, and
    // the last ends at 92.
    cm_SetU8(&r, 28, flag ? 1 : 0);
    putText(&r, 29, 32, dummy);
    putText(&r, 61, 32, label);
    return cm_PutCommand(&r);
}

int cm_RequestChrGotoRoom(int32_t figure, int32_t building, int32_t room)
{
    cm_Command r = figureRecord(CM_CHR_GOTO_ROOM, figure);
    cm_SetI32(&r, 20, building);
    cm_SetI32(&r, 24, room);
    return cm_PutCommand(&r);
}

int cm_RequestChrPlayAnim(int32_t figure, const char* name, int repetitions)
{
    cm_Command r = figureRecord(CM_CHR_PLAY_ANIM, figure);
    putText(&r, 20, 48, name);
    // Only the low eight bits travel: 256 repetitions would arrive as 0.
    cm_SetU8(&r, 68, uint8_t(repetitions));
    return cm_PutCommand(&r);
}

int cm_RequestChrSetModel(int32_t person, const char* model)
{
    cm_Command r = figureRecord(CM_CHR_SET_MODEL, person);
    putText(&r, 20, 32, model);
    return cm_PutCommand(&r);
}

int cm_RequestStopChrScript(int32_t person)
{
    cm_Command r = figureRecord(CM_STOP_CHR_SCRIPT, person);
    return cm_PutCommand(&r);
}

int cm_RequestChrWalkNamed(const char* figure, int x, int y, const char* follow)
{
    // Here the figure is given by name, so the text takes 24 bytes from offset 16 and the numbers
    // begin at 40.
    cm_Command r = cm_Blank(CM_CHR_WALK_NAMED);
    putText(&r, 16, 24, figure);
    cm_SetI32(&r, 40, x);
    cm_SetI32(&r, 44, y);
    putText(&r, 48, 16, follow);
    return cm_PutCommand(&r);
}

int cm_RequestChrPathData(const char* figure, int index, int count, const uint8_t* points, int n)
{
    cm_Command r = cm_Blank(CM_CHR_PATH_DATA);
    putText(&r, 16, 24, figure);
    cm_SetI32(&r, 40, index);
    cm_SetI32(&r, 44, count);
    // Each waypoint is two bytes and at most two are copied: n = 1 copies 2 bytes, n = 5 copies 4.
    // Points beyond the second are not sent, so a longer path needs further calls with a higher
    // index.
    if (points && n > 0)
        std::memcpy(cm_Bytes(&r, 48), points, size_t(n < 2 ? n : 2) * 2);
    return cm_PutCommand(&r);
}

int cm_ShareChrPathData(const char* figure, int index, int count, const uint8_t* points, int n)
{
    // The -1 without a network game is the same value a refused command gives, so callers can't
    // tell the two apart.
    return cm_IsNetworkGame() ? cm_RequestChrPathData(figure, index, count, points, n) : -1;
}

int cm_RequestChrDelete(int32_t person)
{
    cm_Command r = figureRecord(CM_CHR_DELETE, person);
    return cm_PutCommand(&r);
}
