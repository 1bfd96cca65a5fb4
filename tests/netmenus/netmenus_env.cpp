#include "tests/netmenus/netmenus_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "app/newgame_lobby.h"
#include "platform/bytes.h"
#include "base/texts.h"
#include "tests/d2/d2_env.h"
#include "tests/players/players_env.h"
#include "tests/support/form_writer.h"
#include "tests/support/gfxfile_writer.h"
#include "tests/support/gui_gfx.h"
#include "tests/support/shape_writer.h"
#include "tests/support/lockstep.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/cm_record.h"
#include "world/lobby.h"

bool nmt_WriteLobbyForm(const std::string& dir)
{
    std::vector<FormwWindow> ws(9);
    // Given as x, y, width and height. The position in the table is the window number that the
    // tests pass to nmt_WindowTexts and nmt_LobbyObject, so the order must not change.
    const int rects[9][4] = {{0, 0, 640, 470},  {10, 10, 300, 200}, {320, 10, 310, 100},
                             {320, 120, 310, 90}, {320, 220, 310, 90}, {10, 220, 300, 160},
                             {312, 220, 8, 160},  {10, 400, 620, 20}, {320, 320, 310, 60}};
    for (int i = 0; i < 9; ++i) {
        ws[i].x = int16_t(rects[i][0]);
        ws[i].y = int16_t(rects[i][1]);
        ws[i].w = int16_t(rects[i][2]);
        ws[i].h = int16_t(rects[i][3]);
        ws[i].flags = D2W_TEXT;
        ws[i].tile = "TILE";
        ws[i].parent = i == 0 ? 0 : 1;
    }
    return d2t_WriteFile(dir + "forms/menu/netlobby.form", formw_Build(2, ws));
}

namespace {
// Installing and removing both walk this table, so a text added here is also taken out again. The
// tests search the screen for some of these strings, such as "(bereit)".
const struct {
    int id;
    const char* text;
} kTexts[] = {{TXT_LOBBY_READY, "Bereit"}, {TXT_LOBBY_CHARACTER, "Charakter"}, {TXT_LOBBY_LEAVE, "Verlassen"},
              {TXT_LOBBY_PRIVATE, "privat"}, {TXT_LOBBY_TITLE_MALE, "Herr"}, {TXT_LOBBY_TITLE_FEMALE, "Frau"},
              {TXT_LOBBY_PROFESSION, "Beruf"}, {TXT_LOBBY_FAITH, "Glaube"}, {TXT_LOBBY_PLAYERS, "Spieler"},
              {TXT_LOBBY_READY_MARK, "(bereit)"}, {TXT_LOBBY_FAITH_NAMES, "katholisch"},
              {TXT_LOBBY_FAITH_NAMES + 1, "lutherisch"}};
}  // namespace

void nmt_InstallTexts()
{
    for (const auto& t : kTexts)
        txt_Text[t.id] = t.text;
    // Fills 100 profession codes for either sex, so any code from 0 to 99 finds a text.
    for (int code = 0; code < 100; ++code) {
        txt_Text[TXT_LOBBY_PROF_MALE + code] = "Meister";
        txt_Text[TXT_LOBBY_PROF_FEMALE + code] = "Meisterin";
    }
    // The count only grows: the highest index written is TXT_LOBBY_PROF_FEMALE + 99, so the table
    // must count at least one more. A larger count set elsewhere is kept.
    if (txt_Count <= TXT_LOBBY_PROF_FEMALE + 100)
        txt_Count = TXT_LOBBY_PROF_FEMALE + 100;
}

// The entries point to string literals, so clearing them is enough and nothing is freed.
void nmt_RemoveTexts()
{
    for (const auto& t : kTexts)
        txt_Text[t.id] = nullptr;
    for (int code = 0; code < 100; ++code)
        txt_Text[TXT_LOBBY_PROF_MALE + code] = txt_Text[TXT_LOBBY_PROF_FEMALE + code] = nullptr;
}

// The payload follows the 32-bit sub-command: sub at byte 16, the data from byte 20. n is not
// checked against the room in the command, so the caller has to keep it small enough.
void nmt_ServerSends(int sender, int sub, const uint8_t* data, int n)
{
    cm_Command r = cm_Blank(CM_LOBBY);
    r.sender = uint8_t(sender);
    r.slot = -1;
    cm_SetI32(&r, 16, sub);
    std::memcpy(cm_Bytes(&r, 20), data, size_t(n));
    r.length = uint16_t(cm_WireLength(&r));
    lks_ServerSendRecord(0, r);
}

void nmt_Settings(int connected, std::initializer_list<int32_t> ids)
{
    // The count comes first, then the ids at four bytes each: for {own, 77, 88} they lie at 4, 8
    // and 12. Places not given stay 0, and the list must fit into LOBBY_SETTINGS.
    uint8_t s[LOBBY_SETTINGS] = {};
    by_PutI32(s, connected);
    int i = 0;
    for (int32_t id : ids)
        by_PutI32(s + 4 + 4 * i++, id);
    nmt_ServerSends(CM_SENDER_SERVER, 0, s, sizeof s);
}

void nmt_Joins(int sender, int32_t id, int ready, const char* first, int crest)
{
    uint8_t e[LOBBY_ENTRY] = {};
    by_PutI32(e, id);
    by_PutI32(e + LOBBY_AT_READY, ready);
    by_PutI32(e + LOBBY_AT_CREST, crest);
    // Copied without its terminator, which the zeroed entry supplies; the name has to be shorter
    // than its field.
    std::memcpy(e + LOBBY_VORNAME_AT, first, std::strlen(first));
    nmt_ServerSends(sender, 2, e, sizeof e);
}

void nmt_Chats(int sender, int32_t from, int32_t to, const char* text)
{
    // Sender id, addressee id, then the text from byte 8. The whole block is sent whatever the
    // text's length, and the zeros behind the text end it.
    uint8_t d[8 + LOBBY_CHAT_TEXT] = {};
    by_PutI32(d, from);
    by_PutI32(d + 4, to);
    std::memcpy(d + 8, text, std::strlen(text));
    nmt_ServerSends(sender, 6, d, sizeof d);
}

void nmt_PumpFrame()
{
    for (int i = 0; i < 4; ++i)
        lks_ServerPump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Takes the window's own text first, then those of its objects in use. A window that is not there
// gives an empty string, so a frame script can keep asking until the text it waits for appears.
std::string nmt_WindowTexts(int n)
{
    std::string out;
    const D2Window* w = d2_Win(d2_GetFormWindow(PlayersEnv::formNamed("netlobby"), n));
    if (w && w->text)
        out += std::string(w->text) + "\n";
    for (int32_t i = 0; w && i < w->objectCount; ++i)
        if (const D2Object* o = d2_Obj(w->objects[i]); o && o->inUse && o->text)
            out += std::string(o->text) + "\n";
    return out;
}

int32_t nmt_LobbyObject(int window, int n)
{
    return d2_GetWinObject(PlayersEnv::formNamed("netlobby"), window, n);
}

// Clicks the middle of the object: one of 40 x 20 at (100, 50) is hit at (120, 60). A missing
// object fails the test, but ASSERT returns only from here and the calling script goes on.
void nmt_Click(int32_t object)
{
    const D2Object* o = d2_Obj(object);
    ASSERT_NE(o, nullptr);
    PlayersEnv::clickAt(o->x + o->w / 2, o->y + o->h / 2);
}

namespace {

// A picture of a single colour, so a test can tell it by any pixel inside it. The size is given
// twice, to the shape and to the entry, and the two must agree.
GfxwEntry picture(const std::string& name, uint16_t w, uint16_t h, uint8_t r, uint8_t g, uint8_t b)
{
    GfxwEntry e;
    e.name = name;
    e.type = 1;
    e.data = shpw_Bank({shpw_Solid(w, h, r, g, b)}, name.c_str(), 2, 2);
    e.width = int16_t(w);
    e.height = int16_t(h);
    return e;
}

// Puts an entry at a fixed index, since graphics are addressed by number. Gaps are filled first:
// with 3 entries and at = 5, FILL_3, FILL_4 and FILL_5 are added and the last is replaced by e. An
// entry already there is overwritten.
void put(std::vector<GfxwEntry>& es, size_t at, GfxwEntry e)
{
    std::vector<uint8_t> raw(16, 0);
    raw[12] = 1;
    raw[14] = 1;
    while (es.size() < at + 1) {
        GfxwEntry f;
        f.name = "FILL_" + std::to_string(es.size());
        f.type = 17;
        f.data = raw;
        es.push_back(f);
    }
    es[at] = std::move(e);
}

}  // namespace

std::vector<uint8_t> nmt_BuildGfx()
{
    std::vector<GfxwEntry> es = gg_BaseEntries();
    // The red rises by 30 for each crest, up to 210 for the last, so it still fits into a byte.
    for (int i = 0; i < 8; ++i)
        put(es, 1434 + i, picture("CREST_" + std::to_string(i), 40, 40, uint8_t(30 * i), 0, 200));
    put(es, 1470, picture("_STADTWAPPEN_BERLIN", 60, 60, 0, 200, 0));
    return gfxw_Build(es);
}

bool nmt_WriteSearchForm(const std::string& dir)
{
    std::vector<FormwWindow> ws(4);
    const int rects[4][4] = {{0, 0, 640, 470}, {10, 10, 620, 40}, {10, 60, 500, 400}, {520, 60, 110, 200}};
    for (int i = 0; i < 4; ++i) {
        ws[i].x = int16_t(rects[i][0]);
        ws[i].y = int16_t(rects[i][1]);
        ws[i].w = int16_t(rects[i][2]);
        ws[i].h = int16_t(rects[i][3]);
        ws[i].flags = D2W_TEXT;
        ws[i].tile = "TILE";
        ws[i].parent = i == 0 ? 0 : 1;
    }
    return d2t_WriteFile(dir + "forms/menu/SEARCH_NETWORK.form", formw_Build(2, ws));
}
