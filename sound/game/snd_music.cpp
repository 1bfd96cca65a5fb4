// The music scheduler: slots of building kinds, the tracks of each place, pauses between
// tracks, interruptions on a change of place, and the special passages.
#include "sound/game/snd_music.h"

#include "base/random.h"
#include "sound/d3sndw_water.h"
#include "sound/snd_base.h"
#include "sound/snd_frame.h"
#include "sound/game/sv_sound_hooks.h"
#include "units/Msx/msx.h"
#include "world/gm_gebaeude.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// Runs a small state machine, stepped once per frame, that decides which track suits the place
// shown. snd_MusicUpdate tests season, pause, end of track and change of place in that order and
// returns at the first that settles the frame. choose() leads to the location or outdoor starter,
// which marks one slot active, fixes its track name and hands it to msx_PlayTrack. The steps turn
// on s_current, which is null during silence. Slot weights rise with each start and decide by a
// draw whether a change of place may bring new music. Special passages put their own track into
// s_current.
constexpr uint32_t kDecisionSpan = 40000;  // ms a track keeps the floor after a decision
constexpr uint32_t kPlayedOut = 20000;     // ms before its end within which a track counts as played
constexpr float kFullPause = 240000.0f;
constexpr uint32_t kRetryPause = 10000;    // ms at least before a track that failed is tried again

// Kinds in one row share one name and one weight, so a track chosen for kind 14 is kept when the
// player goes on to kind 8. The empty last row stops the searches; new rows go before it, and
// SND_MUSIC_SLOTS must grow with them.
const int16_t kSlotKinds[SND_MUSIC_SLOTS][4] = {
    {7}, {2}, {22}, {19}, {4}, {16}, {11}, {13}, {12}, {28}, {14, 8}, {6}, {18, 20, 21}, {5}, {9}, {15},
    {23}, {24}, {25}, {26}, {29}, {31}, {32}, {30}, {SND_OUTDOOR_KIND}, {}};

#define WINTER_CRAFT "cd1\\ImmerKalt.mp3", "cd1\\DieTaeglichMueh.mp3", "cd1\\Hungerlohn.mp3", "cd2\\AufDemMarkt.mp3"
#define CRAFT "cd1\\DieTaeglichMueh.mp3", "cd1\\Hungerlohn.mp3", "cd2\\AufDemMarkt.mp3"

// The search takes the first row that fits, so order counts: for kind 13 the rows of seasons 2 and
// 3 stand before the -1 row, which then serves 0 and 1. An empty list, as for kind 28, starts no
// track.
const LocationMusicRow kRows[] = {
    {7, 0, -1, {"cd1\\LichtUndGnade.mp3", "cd1\\Moenchsgesang.mp3", "cd1\\Sakral.mp3", "cd2\\AmKuehlenGrabe.mp3"}},
    {2, 23, -1, {"cd1\\AufDemBall.mp3"}},
    {2, 20, -1, {"cd1\\FinsterePlaene.mp3", "cd1\\RuestetEuch.mp3", "cd1\\FinstererPriester.mp3"}},
    {2, 19, -1, {"cd1\\Rittersleut.mp3", "cd1\\Burgfraeulein.mp3"}},
    {2, 21, -1, {"cd2\\DerSeuchenzug.mp3", "cd1\\ImDunklenTann.mp3"}},
    {2, 24, -1, {"cd1\\AufDemBall.mp3"}},
    {2, 22, -1, {"cd1\\finsterePlaene.mp3"}},
    {22, 0, -1, {"cd1\\AufspielZumTanz.mp3", "cd1\\ZurSommerzeit.mp3", "cd2\\KraeuterUndPhiolen.mp3"}},
    {19, 0, -1, {"cd1\\RuestetEuch.mp3", "cd1\\ImDunklenTann.mp3", "cd1\\Flucht.mp3", "cd1\\Rittersleut.mp3"}},
    {4, 0, -1, {"cd1\\FinsterePlaene.mp3", "cd1\\Flucht.mp3", "cd2\\ImKerker.mp3", "cd1\\Hungerlohn.mp3"}},
    {16, 0, -1, {"cd1\\FinsterePlaene.mp3", "cd1\\flucht.mp3", "cd1\\Hungerlohn.mp3", "cd1\\ImDunklenTann.mp3"}},
    {11, 0, -1, {"cd1\\BeiDerQuelle.mp3", "cd1\\ImDunklenTann.mp3"}},
    {13, 0, 2, {"cd1\\Immerkalt.mp3"}},
    {13, 0, 3, {"cd1\\Immerkalt.mp3"}},
    {13, 0, -1, {"cd1\\Hungerlohn.mp3"}},
    {12, 0, 2, {"cd1\\Immerkalt.mp3"}},
    {12, 0, 3, {"cd1\\Immerkalt.mp3"}},
    {12, 0, -1, {"cd1\\Hungerlohn.mp3"}},
    {28, 0, -1, {}},
    {14, 0, -1, {"cd2\\DasParfuem.mp3", "cd2\\DerFernhaendler.mp3", "cd2\\KraeuterUndPhiolen.mp3"}},
    {8, 0, -1, {"cd2\\KraeuterUndPhiolen.mp3", "cd2\\DasParfuem.mp3", "cd2\\DerFernhaendler.mp3"}},
    {6, 0, -1, {"cd2\\ArmerDelinquent.mp3", "cd2\\ImKerker.mp3"}},
    {18, 0, -1, {CRAFT}},
    {18, 0, 2, {WINTER_CRAFT}},
    {18, 0, 3, {WINTER_CRAFT}},
    {20, 0, -1, {CRAFT}},
    {20, 0, 2, {WINTER_CRAFT}},
    {20, 0, 3, {WINTER_CRAFT}},
    {21, 0, -1, {CRAFT}},
    {21, 0, 2, {WINTER_CRAFT}},
    {21, 0, 3, {WINTER_CRAFT}},
    {5, 0, -1, {"cd2\\DerFernhaendler.mp3", "cd2\\ZumGutenEnd.mp3", "cd1\\mauerundtor.mp3"}},
    {9, 0, -1, {"cd2\\DerFernhaendler.mp3", "cd2\\ZumGutenEnd.mp3", "cd1\\mauerundtor.mp3"}},
    {15, 0, -1, {"cd1\\AufDemBall.mp3", "cd2\\Hochzeit.mp3", "cd1\\mauerundtor.mp3"}},
    {23, 0, -1, {"cd1\\AufDemBall.mp3", "cd2\\Hochzeit.mp3"}},
    {24, 0, -1, {"cd1\\AufDemBall.mp3", "cd2\\Hochzeit.mp3"}},
    {25, 0, -1, {"cd1\\AufDemBall.mp3", "cd2\\Hochzeit.mp3"}},
    {26, 0, -1, {"cd1\\AufDemBall.mp3", "cd2\\Hochzeit.mp3"}},
    {29, 0, -1, {"CD3\\DuestresGemaeuer.mp3", "CD3\\DunkleMondesnacht.mp3", "CD2\\AmKuehlenGrabe.mp3",
                 "CD1\\FinstrerPriester.mp3", "CD3\\Grabesklang.mp3", "CD2\\DerSeuchenzug.mp3"}},
    {31, 0, -1, {"CD3\\DerStolzenTraum.mp3", "CD3\\Vagabundentanz.mp3", "CD3\\SchmerzlichErinnerung.mp3",
                 "CD1\\ImDunklenTann.mp3", "CD1\\BeiDerQuelle.mp3", "CD1\\AufspielZumTanz.mp3"}},
    {32, 0, -1, {"CD3\\MitFlinkemStich.mp3", "CD3\\Medley.mp3", "CD2\\DasParfum.mp3", "CD2\\DerFernhaendler.mp3",
                 "CD2\\Hochzeit.mp3", "CD1\\AufDemBall.mp3"}},
    {30, 587, -1, {"CD2\\ZumGutenEnd.mp3", "cd2\\DasParfuem.mp3", "cd2\\KraeuterUndPhiolen.mp3",
                   "CD2\\DerFernhaendler.mp3"}},
    {30, 598, -1, {"CD3\\BurgUndFeste.mp3", "CD3\\Heldenglanz.mp3", "CD2\\Krieg.mp3", "CD2\\Satisfaktion.mp3",
                   "CD1\\AufDenStrassen.mp3", "CD1\\FinsterePlaene.mp3"}},
    {30, 614, -1, {"CD2\\ArmerDelinquent.mp3", "CD2\\DerSeuchenzug.mp3", "CD1\\FinstererPriester.mp3",
                   "CD1\\FinsterePlaene.mp3", "CD1\\AufDemBall.mp3", "CD3\\Heldenglanz.mp3"}},
};
constexpr int kRowCount = int(sizeof kRows / sizeof kRows[0]);
static_assert(kRowCount == 44);

#undef CRAFT
#undef WINTER_CRAFT

// Outdoor tracks by season: the rare one (y below the limit), then x = 0, 1, 2 or 3.
struct OutdoorRow {
    // y is drawn from 0 to 10, so a limit of 4 gives the rare track 4 chances in 11 and a limit of
    // 3 gives it 3 in 11.
    int limit;
    const char* rare;
    // The last name serves both x = 2 and x = 3, so it comes up about twice as often as either of
    // the others.
    const char* byX[3];
};
const OutdoorRow kOutdoor[4] = {
    {4, "CD2\\KraeuterUndPhiolen.mp3", {"cd1\\Burgfraeulein.mp3", "cd1\\ImFruehling.mp3", "CD3\\Crescendo.mp3"}},
    {3, "CD3\\Heldenglanz.mp3", {"cd1\\Burgfraeulein.mp3", "cd1\\ZurSommerzeit.mp3", "CD3\\MitFlinkemStich.mp3"}},
    {3, "CD3\\DerStolzenTraum.mp3", {"cd1\\AufDenStrassen.mp3", "cd1\\ImHerbst.mp3", "CD3\\BurgUndFeste.mp3"}},
    {4, "CD3\\SchmerzlichErinnerung.mp3",
     {"cd1\\AufDenStrassen.mp3", "cd1\\InkalterNovembernacht.mp3", "cd1\\ImmerKalt.mp3"}},
};

MusicSlot s_slots[SND_MUSIC_SLOTS];
bool s_slotsReady = false;

hTrack* s_current = nullptr;
// Stays set after snd_EndSpecialMusic while the track plays on; as long as it equals s_current, a
// change of place does not interrupt it.
hTrack* s_special = nullptr;
bool s_specialOn = false;
bool s_heldDown = false;  // a special passage without a track faded the music down
int s_savedAmbient = 0;
// Sound clock at the start of the pause; 0 means no pause runs, whatever s_pauseLength still
// holds.
uint32_t s_pauseStart = 0;
uint32_t s_pauseLength = 0;
int s_seenSeason = 0;
// Sound clock of the last choice of a track; a draw that keeps the track sets it 15 s into the
// past instead, which shortens the hold.
uint32_t s_lastDecision = 0;
int32_t s_seenLocation = -1;  // building identifier, -1 outdoors
int32_t s_seenRoom = -1;      // room object identifier, -1 none
// Bars one name from the next outdoor draw, which then empties it, so a name is barred once and
// not for good.
char s_lastEnded[256] = "";

// The weight of -20 makes a first start end at 0 for a kind the player does not own and at 10 for
// one he owns. A weight of 0 can never win the draw in snd_MusicUpdate, so such a track is not
// given up on a change of place.
void initSlots()
{
    for (int i = 0; i < SND_MUSIC_SLOTS; ++i) {
        MusicSlot& s = s_slots[i];
        std::memcpy(s.kinds, kSlotKinds[i], sizeof s.kinds);
        s.name[0] = 0;
        s.weight = -20;
        s.active = 0;
    }
    s_slotsReady = true;
}

// The table is filled on first use, so the lookups work even before snd_ResetMusic has run. Reach
// s_slots through here, or the kinds may still be all zero.
MusicSlot* slots()
{
    if (!s_slotsReady)
        initSlots();
    return s_slots;
}

// Adds in int and clamps, because a track that ends by itself keeps the weight its start added and
// the sum can climb for a long time: 32750 + 30 gives 32767 instead of wrapping to a negative
// weight.
void addWeight(MusicSlot& s, int delta)
{
    const int w = s.weight + delta;
    s.weight = static_cast<int16_t>(w < INT16_MIN ? INT16_MIN : w > INT16_MAX ? INT16_MAX : w);
}

// Stops at the first 0, so kind 0 is never held and the empty last slot matches nothing.
bool holds(const MusicSlot& s, int kind)
{
    for (int16_t k : s.kinds) {
        if (k == 0)
            return false;
        if (k == kind)
            return true;
    }
    return false;
}

// The current player owns a building of one of the slot's kinds.
bool ownsKind(const MusicSlot& s)
{
    if (!lpGebaeudeINST || AktSpieler >= GM_MAX_SPIELER)
        return false;
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        const GebaeudeInst& g = lpGebaeudeINST[i];
        if (g.prot && g.besitzer == AktSpieler && holds(s, gm_GebKategorie(g.prot)))
            return true;
    }
    return false;
}

int outdoorSlot() { return snd_SlotForKind(SND_OUTDOOR_KIND); }

// The building comes before the site, which is asked only when there is no building at all. A
// result without a prototype counts as null, so callers may read g->prot unchecked; null stands
// for outdoors.
GebaeudeInst* location()
{
    GebaeudeInst* g = sv_SoundHooks.building ? sv_SoundHooks.building() : nullptr;
    if (!g && sv_SoundHooks.site)
        g = sv_SoundHooks.site();
    return g && g->prot ? g : nullptr;
}

ObjektInst* room() { return sv_SoundHooks.room ? sv_SoundHooks.room() : nullptr; }

int32_t idOf(const GebaeudeInst* g) { return g ? g->id : -1; }

// Gives -1 for no room as well as for a room without a prototype, matching the start value of
// s_seenRoom.
int32_t roomId()
{
    const ObjektInst* r = room();
    return r && r->prot ? r->id : -1;
}

// The mask keeps the value within 0 to 3, the range of kOutdoor's index.
int season() { return gm_GetJahreszeit(&Jetzt) & 3; }

// A failed start leaves s_current as it was: a track already playing stays current, and with none
// playing the null tells snd_MusicUpdate to wait before the next try.
hTrack* play(const char* name)
{
    hTrack* t = msx_PlayTrack(name, 0);
    if (t)
        s_current = t;
    return t;
}

// The rarer the music is set, the longer the silence: a frequency of 0.75 gives 0.25 * 240000 =
// 60000 ms, a frequency of 1 gives none.
uint32_t pauseLength()
{
    return static_cast<uint32_t>((1.0f - snd_MusicFrequency()) * kFullPause);
}

void startPause(uint32_t now)
{
    s_pauseStart = now;
    s_pauseLength = pauseLength();
}

// Branches on s_seenLocation, so the caller must store the place shown there before calling.
void choose(uint32_t now)
{
    s_lastDecision = now;
    if (s_seenLocation < 0)
        snd_StartOutdoorTrack();
    else
        snd_StartLocationTrack();
}

}  // namespace

// At most one slot is active, since both starters clear the active one before they mark their own.
int snd_ActiveSlot()
{
    MusicSlot* s = slots();
    for (int i = 0; i < SND_MUSIC_SLOTS && s[i].kinds[0]; ++i)
        if (s[i].active)
            return i;
    return -1;
}

int snd_SlotForKind(int kind)
{
    MusicSlot* s = slots();
    for (int i = 0; i < SND_MUSIC_SLOTS && s[i].kinds[0]; ++i)
        if (holds(s[i], kind))
            return i;
    return -1;
}

const MusicSlot* snd_GetMusicSlot(int index)
{
    return index >= 0 && index < SND_MUSIC_SLOTS ? &slots()[index] : nullptr;
}

const LocationMusicRow* snd_LocationMusicRows(int* count)
{
    if (count)
        *count = kRowCount;
    return kRows;
}

// Gives up the active slot first, then looks for the slot of the place shown. The old slot stays
// released even when an early return finds no building, slot or row, so nothing may be active
// afterwards.
void snd_StartLocationTrack()
{
    MusicSlot* s = slots();
    const int outdoor = outdoorSlot();
    const int active = snd_ActiveSlot();
    if (active >= 0) {
        MusicSlot& a = s[active];
        a.active = 0;
        // Takes back what the start added, 30 outdoors or for an owned kind and 20 otherwise, so
        // that leaving a track early leaves the weight as it was if ownership has not changed
        // meanwhile.
        addWeight(a, active == outdoor ? -30 : ownsKind(a) ? -30 : -20);
    }
    const GebaeudeInst* g = location();
    if (!g)
        return;
    const int kind = gm_GebKategorie(g->prot);
    const int index = snd_SlotForKind(kind);
    if (index < 0)
        return;
    MusicSlot& slot = s[index];
    // A name still in the slot is a track that was not played out, and it is used again. Only an
    // empty name leads to a new draw, so room and season count at that moment and not on later
    // visits.
    if (!slot.name[0]) {
        const ObjektInst* r = room();
        const int roomProt = r ? r->prot : 0;
        const int now = season();
        const LocationMusicRow* row = nullptr;
        for (const LocationMusicRow& m : kRows) {
            if (m.kind == kind && (m.room == 0 || m.room == roomProt) && (m.season < 0 || m.season == now)) {
                row = &m;
                break;
            }
        }
        if (!row)
            return;
        int count = 0;
        // Unused places in tracks are null, so the count stops at the first of them: three names
        // give 3 and a draw of index 0 to 2. The limit of 6 covers a full list, which has no null
        // at its end.
        while (count < 6 && row->tracks[count] && row->tracks[count][0])
            ++count;
        const char* name = count ? row->tracks[rnd_Int(count)] : nullptr;
        if (!name)
            return;
        std::snprintf(slot.name, sizeof slot.name, "%s", name);
    }
    // The slot becomes active before the start is known to work. After a failure the next attempt
    // finds it active and takes the weight back, so repeated tries do not pile it up.
    slot.active = 1;
    addWeight(slot, ownsKind(slot) ? 30 : 20);
    play(slot.name);
}

// Works like snd_StartLocationTrack but always moves the weight by 30, whoever owns what, and
// draws its name from the season's row instead of kRows.
void snd_StartOutdoorTrack()
{
    MusicSlot* s = slots();
    const int active = snd_ActiveSlot();
    if (active >= 0) {
        s[active].active = 0;
        addWeight(s[active], -30);
    }
    const int index = outdoorSlot();
    if (index < 0)
        return;
    MusicSlot& slot = s[index];
    if (!slot.name[0]) {
        const OutdoorRow& row = kOutdoor[season()];
        const char* name = nullptr;
        // Four names, at most one of them barred: a few draws always find another.
        for (int tries = 0; tries < 64; ++tries) {
            const int x = rnd_Int(117) % 4;
            const int y = rnd_Int(11);
            name = y < row.limit ? row.rare : row.byX[x < 2 ? x : 2];
            if (!s_lastEnded[0] || std::strcmp(name, s_lastEnded) != 0)
                break;
        }
        // Emptied once a name is settled, so that the same track may come again at the draw after
        // this one.
        s_lastEnded[0] = 0;
        std::snprintf(slot.name, sizeof slot.name, "%s", name);
    }
    addWeight(slot, 30);
    slot.active = 1;
    play(slot.name);
}

// Does at most one step per call. Without music output, outside the town view or at frequency 0 it
// returns before touching the state, so everything resumes where it stood.
void snd_MusicUpdate()
{
    if (!msx_MusicOutput() || !sv_SoundHooks.townViewActive || !sv_SoundHooks.townViewActive() ||
        snd_MusicFrequency() <= 0.0f)
        return;
    MusicSlot* s = slots();
    const uint32_t now = snd_Now();

    // 1. A new season: the outdoor track is given up.
    const int sea = season();
    if (sea != s_seenSeason) {
        const bool first = s_seenSeason == 0;
        s_seenSeason = sea;
        const int outdoor = outdoorSlot();
        if (!first) {
            if (outdoor >= 0 && s[outdoor].active) {
                addWeight(s[outdoor], -30);
                s[outdoor].active = 0;
            }
            if (s_current) {
                hTrack info;
                msx_GetTrackInfo(s_current, &info);
                msx_StopTrack(s_current, 1);
                // Remembers the stopped track so that the coming outdoor draw does not begin with
                // the same one.
                std::snprintf(s_lastEnded, sizeof s_lastEnded, "%s", info.name);
                s_current = nullptr;
            }
            // Without a pause the next call goes straight to choosing a track for the new season.
            s_pauseStart = 0;
        }
        // The slot would otherwise keep the name drawn from the old season's row and play it
        // again.
        if (outdoor >= 0)
            s[outdoor].name[0] = 0;
        return;
    }

    // 2. No track: after the pause, one for the place shown.
    if (!s_current) {
        // The unsigned difference stays right when the millisecond clock wraps around.
        if (s_pauseStart != 0 && now - s_pauseStart <= s_pauseLength)
            return;
        s_pauseStart = 0;
        s_seenLocation = idOf(location());
        s_seenRoom = roomId();
        choose(now);
        // A track that cannot be started is tried again after a pause (of some seconds
        // even at the highest frequency), not every frame.
        if (!s_current) {
            // At a frequency of 0.975 the pause would be about 6000 ms and is raised to 10000.
            startPause(now);
            if (s_pauseLength < kRetryPause)
                s_pauseLength = kRetryPause;
        }
        return;
    }

    hTrack info;
    msx_GetTrackInfo(s_current, &info);
    // 3. The track has ended: played out, it gives way to a new choice; cut short, it
    // is resumed next time.
    if (!info.playing && !info.queued) {
        const int active = snd_ActiveSlot();
        if (active >= 0) {
            s[active].active = 0;
            // With 180000 ms of length and a position of 165000, 15000 remain and the name is
            // cleared; at 100000 the name stays for the next visit. The weight is not taken back
            // here, so a slot whose tracks run to their end gains with every start.
            if (info.length - info.position <= int32_t(kPlayedOut))
                s[active].name[0] = 0;
        }
        std::snprintf(s_lastEnded, sizeof s_lastEnded, "%s", info.name);
        // Clears the special handle together with the current one, so that a later track is not
        // mistaken for a special passage.
        if (s_special == s_current)
            s_special = nullptr;
        s_current = nullptr;
        startPause(now);
        return;
    }

    // 4. The track plays: on a change of place, perhaps another one.
    const int32_t here = idOf(location());
    const int32_t roomHere = roomId();
    const bool special = s_current == s_special;
    // A special track, a choice less than about 40 s old or an unchanged place each keep the music
    // as it is.
    bool stay = special || now - s_lastDecision <= kDecisionSpan || here == s_seenLocation;
    if (stay && !special && roomHere != s_seenRoom && s_seenLocation >= 0) {
        const GebaeudeInst* seen = gm_GetGebaeude(s_seenLocation);
        if (seen && gm_GebKategorie(seen->prot) == 2)
            stay = false;
    }
    if (stay)
        return;
    // Stored before the draw, so one change of place is drawn for once and not again on every
    // following frame.
    s_seenLocation = here;
    s_seenRoom = roomHere;
    const int active = snd_ActiveSlot();
    if (active >= 0) {
        // A higher weight makes a change likelier. An owned slot whose tracks ended by themselves
        // stands at 10, 40 and 70 after its first three starts; at 40 it gives way for draws of 0
        // to 39 out of 128. If it stays, the shifted time leaves 25 s of the 40 s hold.
        if (s[active].weight <= rnd_Int(128)) {
            s_lastDecision = now - 15000;
            return;
        }
        const GebaeudeInst* seen = here >= 0 ? gm_GetGebaeude(here) : nullptr;
        const int kind = seen ? gm_GebKategorie(seen->prot) : SND_OUTDOOR_KIND;
        // The active slot already covers the new place, for instance after a step from kind 14 to
        // kind 8, so its track simply goes on.
        if (holds(s[active], kind))
            return;
    }
    // 5. The new track queues behind the current one.
    choose(now);
}

void snd_BeginSpecialMusic(const char* track)
{
    // The ambience flag is saved only by the first of several calls in a row; a second one would
    // save the 0 set here and the ambience would stay off after the end.
    if (!s_specialOn) {
        s_savedAmbient = snd_AmbientActive;
        snd_AmbientActive = 0;
        s_specialOn = true;
    }
    snd_ChangeSpecialMusic(track);
}

void snd_ChangeSpecialMusic(const char* track)
{
    if (!snd_MsxOn() || snd_MusicFrequency() <= 0.0f)
        return;
    if (!track) {
        snd_SetMusicVolume(0.4f, 2000);
        s_heldDown = true;
        return;
    }
    // Stopped first so that the passage begins at once, where ordinary tracks queue behind the
    // current one.
    if (s_current)
        msx_StopTrack(s_current, 1);
    // Unlike play(), a failure here leaves both handles null, and snd_MusicUpdate goes back to
    // choosing for the place.
    s_current = msx_PlayTrack(track, 0);
    s_special = s_current;
}

void snd_EndSpecialMusic()
{
    if (!s_specialOn)
        return;
    s_specialOn = false;
    snd_AmbientActive = s_savedAmbient;
    // Faded down for this passage, the music comes back up even while an earlier
    // passage's track is still the current one.
    if (snd_MsxOn() && (s_current != s_special || s_heldDown))
        snd_SetMusicVolume(1.0f, 3000);
    s_heldDown = false;
}

void snd_SetMusicVolume(float factor, uint32_t time)
{
    // A fade back up also reaches a music held down while no track was current.
    if (s_current || factor >= 1.0f)
        msx_SetFade(factor, time);
}

hTrack* snd_CurrentTrack() { return s_current; }

hTrack* snd_SpecialTrack() { return s_special; }

const char* snd_LastEndedTrack() { return s_lastEnded; }

void snd_MusicPause(uint32_t* start, uint32_t* length)
{
    if (start)
        *start = s_pauseStart;
    // Reports 0 without a running pause, because s_pauseLength keeps its old value after the pause
    // is over.
    if (length)
        *length = s_pauseStart ? s_pauseLength : 0;
}

// Drops the track handles without stopping a track that still plays; stopping it is up to the
// caller.
void snd_ResetMusic()
{
    initSlots();
    s_current = s_special = nullptr;
    s_specialOn = false;
    s_heldDown = false;
    s_pauseStart = s_pauseLength = 0;
    s_seenSeason = 0;
    s_lastDecision = 0;
    s_seenLocation = s_seenRoom = -1;
    s_lastEnded[0] = 0;
}
