// The remark a clicked person says: about his action when he is busy with one that
// has its own texts, else about a topic of the town (or the history's comment).
#include <cstddef>

#include "base/input.h"
#include "base/random.h"
#include "base/texts.h"
#include "characters/ch_character.h"
#include "events/core/he_pool.h"
#include "hud/io_person.h"
#include "hud/io_text.h"
#include "town/sv_cursor_text.h"
#include "town/sv_location.h"
#include "world/gm_beruf.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/stat_city.h"

namespace {

// Lets a clicked person speak. sv_PersonRemark checks the click, the place and the figure, then
// sv_ChooseRemark decides what is said and the result goes to sv_AddSpeechText. A person's running
// action is asked first, through eventRemark and its table; only an action without texts, or no
// action, leads to a town topic or the history's comment. The answer comes back either as a text
// id or as finished text in the caller's buffer, and when both are empty the person stays silent.
constexpr int kFigureKind = 2;                  // a character's body
constexpr int kTavernCategory = 22, kTavernRoom = 288, kOpenCategory = 15;
constexpr int kTopicTexts = 4585, kTopicStep = 15;
constexpr int kCommentEvent = 82;

// Says what fills the text: the person in the event's first data word, or the building in the
// event's value together with its owner. With kByWorkplace nothing is filled in; the worker's
// workplace picks the base instead.
enum Arg { kNone, kNamed, kOwnerAndBuilding, kOwnedBuilding, kByWorkplace };
struct EventTexts {
    int type;
    // First of three consecutive texts, one of which is drawn: 4706 stands for 4706 to 4708.
    int base;
    Arg arg;
};
// The action types with texts of their own. 20 and 140 choose their base by the
// workplace's category.
constexpr EventTexts kEventTexts[] = {
    {20, 4694, kByWorkplace}, {24, 4706, kNamed}, {25, 4700, kOwnerAndBuilding}, {26, 4727, kNamed},
    {40, 4685, kNone}, {60, 4691, kNamed}, {63, 4688, kOwnerAndBuilding}, {117, 4688, kOwnerAndBuilding},
    {64, 4709, kOwnedBuilding}, {67, 4712, kNone}, {68, 4697, kOwnerAndBuilding}, {72, 4718, kNone},
    {73, 4682, kOwnerAndBuilding}, {97, 4715, kNone}, {98, 4703, kNone}, {100, 4721, kOwnerAndBuilding},
    {101, 4724, kNone}, {137, 4730, kNamed}, {140, 0, kByWorkplace}, {142, 4733, kNone}, {161, 4736, kNone},
};

const EventTexts* eventTexts(int type)
{
    for (const EventTexts& t : kEventTexts)
        if (t.type == type)
            return &t;
    return nullptr;
}

int categoryOf(const GebaeudeInst* b)
{
    const GebaeudeProt* p = b ? gm_GebProt(b->prot) : nullptr;
    return p ? p->kategorie : -1;
}

bool remarksAllowedHere()
{
    // A building comes before a site; outside of both, remarks are allowed. Inside a tavern only
    // room kTavernRoom allows them.
    const GebaeudeInst* place = sv_CurBuilding ? sv_CurBuilding : sv_CurSite;
    if (!place)
        return true;
    const int c = categoryOf(place);
    return (c == kTavernCategory && sv_CurRoom && sv_CurRoom->prot == kTavernRoom) || c == kOpenCategory;
}

// The remark about the person's action into out; false when the action has no texts
// (out then empty and the topic chosen by the caller).
bool eventRemark(const Spieler* s, const HeEvent* e, char* out, size_t capacity)
{
    out[0] = 0;
    const EventTexts* t = eventTexts(e->type);
    if (!t)
        return false;
    int base = t->base;
    if (t->arg == kByWorkplace) {
        const int c = categoryOf(gm_Arbeitsplatz(s));
        if (e->type == 20)
            base = c == 32 ? 4742 : 4694;
        else
            base = c == 29 ? 4739 : c == 31 ? 4745 : 0;
        if (!base)
            return true;
    }
    const int id = base + rnd_Int(3);
    GebaeudeInst* building = nullptr;
    Spieler* named = nullptr;
    switch (t->arg) {
    case kNamed:
        gm_FindById(nullptr, nullptr, &named, he_DataWord(e, 0));
        io_FormatText(out, capacity, id, {io_Person(named ? int(named->index) : int(IO_NOBODY))});
        break;
    case kOwnerAndBuilding:
    case kOwnedBuilding:
        gm_FindById(&building, nullptr, nullptr, e->value);
        // Without a building or an owner this kind says nothing, while kOwnerAndBuilding goes on
        // and names IO_NOBODY.
        if (t->arg == kOwnedBuilding && (!building || building->besitzer == GM_NO_SPIELER))
            return true;
        io_FormatText(out, capacity, id,
                      {io_Person(building ? int(building->besitzer) : int(IO_NOBODY)), static_cast<const GebaeudeInst*>(building)});
        break;
    default:
        io_FormatText(out, capacity, id);
        break;
    }
    return true;
}

bool hasText(int id)
{
    // The range is tested before the table is read; an empty text counts as missing.
    return id >= 0 && id < TXT_MAX_TEXTS && txt_Text[id] && txt_Text[id][0];
}

}  // namespace

int32_t sv_ChooseRemark(const Spieler* s, char* out, size_t capacity)
{
    // The caller tells silence from speech by this buffer when 0 is returned, so it must be empty
    // from the start.
    out[0] = 0;
    // The topic 1 to 4; the flag: any of them may come.
    int a = 0;
    bool any = true;
    int line = 0;
    // A profession takes precedence over the servant kind; without a person the line stays 0 and
    // all four topics are open.
    if (s && s->beruf)
        line = gm_GetBeruf(s->beruf);
    else if (s && s->dienerArt)
        line = gm_GetBerufOfAmt(s->dienerArt);
    if (line == 11 || line == 12) {
        const int e = rnd_Int(4);
        // Draws 0 to 3 become topics 1, 2, 4 and 4: these two lines never talk about topic 3, and
        // topic 4 comes twice as often.
        a = e == 2 ? 4 : e + 1;
        any = false;
    } else {
        a = rnd_Int(4) + 1;
    }
    const HeEvent* ev = s ? he_Event(s->hEvent) : nullptr;
    if (ev && ev->type) {
        // True also covers an action that has nothing to say now; out is then empty.
        if (eventRemark(s, ev, out, capacity))
            return 0;
        const int e = rnd_Int(4);
        a = e + 1;
        if (!any && e == 2)
            a = 4;
    }
    const int b = kTopicTexts + kTopicStep * a;
    // The comment gets its chance in half of the cases, and only while an event of type
    // kCommentEvent exists.
    if (rnd_Int(2) == 0 && he_FindFirst(1, HE_KEY_TYPE, kCommentEvent))
        a = 5;
    if (a == 5) {
        const int32_t label = sv_RemarkHooks.commentLabel ? sv_RemarkHooks.commentLabel() : 0;
        // No comment at hand: 0 with an empty buffer, so nothing is said and no other topic steps
        // in.
        if (label <= 0)
            return 0;
        int n = 0;
        while (n < 4 && hasText(label - 4 + n))
            ++n;
        if (n == 0)
            return 0;
        return rnd_Int(n) + label - 5;
    }
    CityInfo info{};
    stat_GetCityInfo(&info);
    const float x = a == 1 ? info.werte[1] : a == 2 ? gm_GetStadtGroesse() : a == 3 ? info.werte[2] : info.werte[0];
    // The town's value moves the id up from the topic's base: topic 2 starts at 4615, a value of
    // 0.4 adds 6, and the draw gives 4621 to 4623.
    return int32_t(x * 5.0f * 3.0f + float(b)) + rnd_Int(3);
}

void sv_PersonRemark()
{
    const SvHover& h = sv_Hover;
    // Only what lies under the mouse in this frame: the hover of an earlier one may be stale.
    D3SceneObject* figure = h.sceneObject;
    if (!in_Mouse.lclick || !figure)
        return;
    // A figure may have no person record; it can still speak if the thing hit is a character's
    // body and no object is hovered.
    const bool figureOnly = !h.person && figure->ownerKind == kFigureKind && !h.object;
    if (!h.person && !figureOnly)
        return;
    if (!remarksAllowedHere())
        return;
    // With a person the character comes from his handle, otherwise from the scene object that was
    // hit.
    ChCharacter* c = h.person ? ch_FromHandle(h.person->hFigur) : ch_FindByObject(figure);
    if (!c || !c->body || !(c->body->ownerState & 0x1))
        return;
    char said[SV_SPEECH_LENGTH];
    // For a bare figure the person is null, so only the general topics or the comment can come.
    const int32_t id = sv_ChooseRemark(h.person, said, sizeof said);
    // A positive id wins; otherwise the buffer is spoken, passed with id 0.
    if (id > 0)
        sv_AddSpeechText(c, id, nullptr);
    else if (said[0])
        sv_AddSpeechText(c, 0, said);
}
