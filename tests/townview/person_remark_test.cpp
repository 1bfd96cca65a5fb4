// The remarks of clicked persons (by their action, else by a topic of the town or
// the history) and the floating texts that carry them.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/random.h"
#include "base/texts.h"
#include "base/timebase.h"
#include "characters/ch_character.h"
#include "events/core/he_pool.h"
#include "hud/io_person.h"
#include "tests/support/tiny_town.h"
#include "town/sv_cursor_text.h"
#include "units/d3/d3_engine.h"
#include "world/gm_beruf.h"
#include "world/gm_records.h"
#include "world/stat_city.h"

namespace {

// Checks which remark a clicked person makes and how the floating texts are kept. The first
// fixture builds a small town, replaces the remark texts by strings that name their own id and
// draws with fixed seeds, so a test can read back which text was picked. The second works on bare
// characters and a tick set by hand, so slot and age rules can be tested to the exact tick. The
// text table and the current universe are global, so each fixture puts back what it replaced.
constexpr int kTypes[] = {4, 20, 24, 25, 26, 40, 60, 63, 64, 67, 68, 72, 73, 82, 97, 98, 100, 101, 117, 137, 140, 142, 161};

// Serves as both handlers of the types in kTypes, so events of these types can sit in the pool
// without doing anything.
void noop(HeEvent*) {}

class PersonRemarks : public ::testing::Test {
protected:
    TinyTown town;
    Spieler* m = nullptr;
    // Indexed by text id, filled from 4560 on. txt_Text points into these strings, so a changed
    // string needs its pointer set again.
    std::string texts[4800];
    const char* kept[4800] = {};
    int keptReady = 0;
    void SetUp() override
    {
        ASSERT_TRUE(tt_OpenModel());
        ASSERT_TRUE(tt_Build(&town, 5));
        // Starts each test from a freshly opened pool, so no event of an earlier test can be taken
        // for the person's action or for a comment event.
        he_Exit();
        ASSERT_EQ(he_Init(), 0);
        for (int t : kTypes)
            he_RegisterType(t, noop, noop);
        keptReady = txt_Ready;
        txt_Ready = 1;
        m = &SpielerTab[town.meister];
        m->beruf = 0;
        m->dienerArt = 0;
        // Every remark text names itself.
        for (int id = 4560; id < 4800; ++id) {
            kept[id] = txt_Text[id];
            texts[id] = "T" + std::to_string(id);
            txt_Text[id] = texts[id].c_str();
        }
    }
    void TearDown() override
    {
        // The table must let go of the fixture's strings before they are destroyed with it.
        for (int id = 4560; id < 4800; ++id)
            txt_Text[id] = kept[id];
        sv_RemarkHooks = SvRemarkHooks{};
        txt_Ready = keptReady;
        he_Exit();
        for (int t : kTypes)
            he_RegisterType(t, nullptr, nullptr);
        gm_Exit();
    }
    // Makes an event whose value and data word 0 are the test's and whose other references are -1.
    // Returns null when the pool gives none, which the callers assert against.
    HeEvent* event(int type, int32_t value, int32_t word0)
    {
        HeRequest r{};
        r.type = uint8_t(type);
        r.personId = -1;
        r.value = value;
        for (int32_t& x : r.extra)
            x = -1;
        HeEvent* e = he_Create(&r);
        if (e)
            he_SetDataWord(e, 0, word0);
        return e;
    }
    // The remark with the generator at the seed: the id, or the formatted text.
    std::string remark(uint32_t seed, int32_t* id = nullptr)
    {
        // Seeding before each draw makes the result depend on the seed alone, so the loops over
        // seeds repeat exactly.
        rnd_Seed(seed);
        char out[SV_SPEECH_LENGTH];
        const int32_t got = sv_ChooseRemark(m, out, sizeof out);
        if (id)
            *id = got;
        // A topic or comment comes back as an id, 4601 giving "T4601"; an action's remark comes
        // back as id 0 with the text in out. Id 0 with an empty text means no remark.
        return got ? "T" + std::to_string(got) : std::string(out);
    }
    // Uses the same 1 and 4 as the %1N4 in the test's texts, so the result can be searched for in
    // a remark.
    static std::string name(uint16_t index)
    {
        char out[128];
        io_PersonName(index, 1, 4, out, sizeof out);
        return out;
    }
};

TEST_F(PersonRemarks, AnActionWithTextsGivesItsOwnRemarkWithItsArguments)
{
    const Spieler& rival = SpielerTab[town.rivale];
    GebaeudeInst* target = town.werkstatt;      // the player's joinery
    // Without an owner the Owner rows would have no name to find, and type 64 would give no
    // remark.
    ASSERT_NE(+target->besitzer, +GM_NO_SPIELER);
    const std::string owner = name(target->besitzer), named = name(rival.index);
    // Named is the person in data word 0, Owner the owner of the building whose id is the event's
    // value.
    enum Arg { None, Named, Owner };
    // Each action owns three texts from base on: type 20 draws from 4694 to 4696. Types 63 and 117
    // share theirs.
    const struct {
        int type, base;
        Arg arg;
    } cases[] = {
        {20, 4694, None}, {24, 4706, Named}, {25, 4700, Owner}, {26, 4727, Named}, {40, 4685, None},
        {60, 4691, Named}, {63, 4688, Owner}, {117, 4688, Owner}, {64, 4709, Owner}, {67, 4712, None},
        {68, 4697, Owner}, {72, 4718, None}, {73, 4682, Owner}, {97, 4715, None}, {98, 4703, None},
        {100, 4721, Owner}, {101, 4724, None}, {137, 4730, Named}, {142, 4733, None}, {161, 4736, None},
    };
    for (const auto& c : cases) {
        HeEvent* e = event(c.type, target->id, rival.id);
        ASSERT_NE(e, nullptr) << c.type;
        for (int id = c.base; id < c.base + 3; ++id) {
            texts[id] = "T" + std::to_string(id) + (c.arg == None ? "" : c.arg == Named ? " %1N4" : " %1N4 %G");
            // The assignment may have moved the string's buffer, so the pointer is taken anew.
            txt_Text[id] = texts[id].c_str();
        }
        m->hEvent = he_Handle(e);
        std::set<int> bases;
        // Twelve seeds have to bring up all three texts at least once, which the count of distinct
        // ids checks after the loop.
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            int32_t id = -1;
            const std::string said = remark(seed, &id);
            EXPECT_EQ(id, 0) << c.type << ": no topic text";
            ASSERT_FALSE(said.empty()) << c.type;
            // Reads the digits after the T and stops at the blank, so "T4706 " followed by a name
            // gives 4706.
            const int n = std::stoi(said.substr(1));
            EXPECT_TRUE(n >= c.base && n < c.base + 3) << c.type << ": " << said;
            bases.insert(n);
            // A row without argument searches the remark for itself, which holds by design; only
            // the id range counts there.
            const std::string& wanted = c.arg == Named ? named : c.arg == Owner ? owner : said;
            EXPECT_NE(said.find(wanted), std::string::npos) << c.type << ": " << said;
        }
        EXPECT_EQ(bases.size(), 3u) << c.type << ": three texts drawn";
        he_Free(e);
    }
    // The handle belongs to an event already freed.
    m->hEvent = 0;
}

TEST_F(PersonRemarks, WorkplaceAndOwnerDecideWhetherAnActionHasText)
{
    // Building spying on a building without owner, and type 140 outside the workplaces
    // of categories 29 and 31: no remark at all.
    GebaeudeInst* target = town.schmiede;
    const uint16_t keptOwner = target->besitzer;
    target->besitzer = GM_NO_SPIELER;
    // Type 64 does have texts when the building has an owner, as the test before shows. An empty
    // result here also proves that a listed action without text does not fall back to a topic.
    for (int type : {64, 140}) {
        HeEvent* e = event(type, target->id, -1);
        ASSERT_NE(e, nullptr);
        m->hEvent = he_Handle(e);
        int32_t id = -1;
        EXPECT_EQ(remark(3, &id), "") << type;
        EXPECT_EQ(id, 0) << type;
        he_Free(e);
    }
    target->besitzer = keptOwner;
    m->hEvent = 0;
}

TEST_F(PersonRemarks, OtherActionsAndIdlePersonsTalkOfATopic)
{
    // Topic a (1..4) takes 4585 + 15 a, plus 15 x its town value, plus 0..2.
    CityInfo info{};
    stat_GetCityInfo(&info);
    // Indexed by topic, with 0 unused. The order differs from werte: topic 2 is the town's size
    // and topic 4 takes werte[0].
    const float x[5] = {0, info.werte[1], gm_GetStadtGroesse(), info.werte[2], info.werte[0]};
    // Finds the topic from a text id. Topic 2 at a value of 0.5 starts at 7.5 + 4615, cut to 4622,
    // and so covers 4622 to 4624. Where ranges meet, the lower topic wins; 0 means no topic fits.
    auto topicOf = [&](int32_t id) {
        for (int a = 1; a <= 4; ++a) {
            const int first = int(x[a] * 15.0f + float(4585 + 15 * a));
            if (id >= first && id < first + 3)
                return a;
        }
        return 0;
    };
    // Type 4 is registered but has no texts of its own, so a person busy with it should talk like
    // an idle one.
    HeEvent* unlisted = event(4, -1, -1);
    ASSERT_NE(unlisted, nullptr);
    for (uint32_t busy : {0u, he_Handle(unlisted)}) {
        m->hEvent = busy;
        std::set<int> topics;
        for (uint32_t seed = 1; seed <= 200; ++seed) {
            int32_t id = 0;
            remark(seed, &id);
            const int t = topicOf(id);
            ASSERT_NE(t, 0) << id;
            topics.insert(t);
        }
        EXPECT_EQ(topics, (std::set<int>{1, 2, 3, 4})) << (busy ? "busy" : "idle");
    }
    // Lines 11 and 12 never talk of topic 3 (an unlisted action keeps that).
    m->beruf = uint8_t(gm_GetBerufCode(11, 3));
    ASSERT_EQ(gm_GetBeruf(m->beruf), 11);
    for (uint32_t busy : {0u, he_Handle(unlisted)}) {
        m->hEvent = busy;
        std::set<int> topics;
        for (uint32_t seed = 1; seed <= 200; ++seed) {
            int32_t id = 0;
            remark(seed, &id);
            // An id outside the topics enters as 0 and fails the comparison below too.
            topics.insert(topicOf(id));
        }
        EXPECT_EQ(topics, (std::set<int>{1, 2, 4})) << (busy ? "busy" : "idle");
    }
    m->hEvent = 0;
}

TEST_F(PersonRemarks, HistoryCommentsOnlyWithACommentEventAndLabel)
{
    // Static because the hook is a plain function pointer and its lambda can capture nothing.
    static int32_t label = 4580;
    // The empty texts 4578 and 4579 end the run of comments, so n is 2 and the draw gives 0 or 1 +
    // 4580 - 5, that is 4575 or 4576.
    for (int id = 4576; id < 4580; ++id)
        texts[id].clear();
    texts[4576] = "K1";
    texts[4577] = "K2";         // two comments in a row from L - 4 on
    for (int id = 4576; id < 4580; ++id)
        txt_Text[id] = texts[id].c_str();
    auto ids = [&] {
        std::set<int32_t> out;
        for (uint32_t seed = 1; seed <= 200; ++seed) {
            int32_t id = 0;
            remark(seed, &id);
            out.insert(id);
        }
        return out;
    };
    auto hasComment = [](const std::set<int32_t>& s) { return s.count(4575) || s.count(4576); };
    sv_RemarkHooks.commentLabel = [] { return label; };
    EXPECT_FALSE(hasComment(ids())) << "no comment event";
    // The event is not tied to the person: its presence in the pool is enough to allow comments.
    HeEvent* comments = event(82, -1, -1);
    ASSERT_NE(comments, nullptr);
    const std::set<int32_t> with = ids();
    EXPECT_TRUE(with.count(4575) && with.count(4576)) << "rnd (2) + L - 5";
    EXPECT_FALSE(with.count(4577)) << "n is two";
    sv_RemarkHooks.commentLabel = nullptr;
    EXPECT_FALSE(hasComment(ids())) << "no label: no comment";
    EXPECT_TRUE(ids().count(0)) << "a comment draw without label makes no remark";
    he_Free(comments);
}

// ---- Floating texts ---------------------------------------------------------------

class SpeechTexts : public ::testing::Test {
protected:
    D3Universe* keptUniverse = nullptr;
    D3Universe here{}, elsewhere{};
    // Two more than there are entries, for the two texts that come after the table is full.
    ChCharacter chars[SV_SPEECH_TEXTS + 2] = {};
    void SetUp() override
    {
        keptUniverse = d3_Universe;
        d3_Universe = &here;
        for (int i = 0; i < SV_SPEECH_TEXTS + 2; ++i) {
            chars[i].slot = i;
            chars[i].universe = &here;
        }
        sv_ClearSpeechTexts();
        tb_Tick.store(5000);
    }
    void TearDown() override
    {
        // Entries point at the fixture's characters, so they are dropped before those go.
        sv_ClearSpeechTexts();
        d3_Universe = keptUniverse;
        tb_Tick.store(0);
    }
    // An entry without a character is free.
    static int count()
    {
        int n = 0;
        for (const SpeechText& e : sv_SpeechTexts)
            n += e.character ? 1 : 0;
        return n;
    }
    static const SpeechText* entryOf(const ChCharacter* c)
    {
        for (const SpeechText& e : sv_SpeechTexts)
            if (e.character == c)
                return &e;
        return nullptr;
    }
};

// A full table gives up only an entry older than the current tick, the highest index first. At
// tick 5001 entry 63 is replaced and then bears 5001 itself, so the next text takes entry 62.
TEST_F(SpeechTexts, SixtyFifthInATickDroppedLaterTakesTheLastOlderEntry)
{
    for (int i = 0; i < SV_SPEECH_TEXTS; ++i)
        ASSERT_TRUE(sv_AddSpeechText(&chars[i], 4600 + i, nullptr)) << i;
    EXPECT_FALSE(sv_AddSpeechText(&chars[SV_SPEECH_TEXTS], 4700, nullptr)) << "all 64 set in this tick";
    EXPECT_EQ(entryOf(&chars[SV_SPEECH_TEXTS]), nullptr);
    tb_Tick.store(5001);
    ASSERT_TRUE(sv_AddSpeechText(&chars[SV_SPEECH_TEXTS], 4700, nullptr));
    EXPECT_EQ(entryOf(&chars[SV_SPEECH_TEXTS]), &sv_SpeechTexts[SV_SPEECH_TEXTS - 1]) << "the highest older entry";
    EXPECT_EQ(entryOf(&chars[SV_SPEECH_TEXTS - 1]), nullptr);
    ASSERT_TRUE(sv_AddSpeechText(&chars[SV_SPEECH_TEXTS + 1], 4701, nullptr));
    EXPECT_EQ(entryOf(&chars[SV_SPEECH_TEXTS + 1]), &sv_SpeechTexts[SV_SPEECH_TEXTS - 2])
        << "the last one is of this tick now: the one before it";
    EXPECT_EQ(count(), SV_SPEECH_TEXTS);
}

TEST_F(SpeechTexts, OneTextPerCharacterInTheCurrentUniverseForThreeHundredTicks)
{
    ASSERT_TRUE(sv_AddSpeechText(&chars[0], 4600, nullptr));
    tb_Tick.store(5100);
    EXPECT_FALSE(sv_AddSpeechText(&chars[0], 0, "zweite Bemerkung")) << "a second remark is dropped";
    const SpeechText* e = entryOf(&chars[0]);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->textId, 4600);
    EXPECT_EQ(e->tick, 5000) << "the old entry unchanged";

    chars[1].universe = &elsewhere;
    EXPECT_FALSE(sv_AddSpeechText(&chars[1], 4600, nullptr)) << "not in the current universe";
    EXPECT_FALSE(sv_AddSpeechText(nullptr, 4600, nullptr));
    const std::string longText(300, 'x');
    // A text given directly is cut to 255 characters.
    ASSERT_TRUE(sv_AddSpeechText(&chars[2], 0, longText.c_str()));
    EXPECT_EQ(std::string(entryOf(&chars[2])->text), longText.substr(0, 255));

    tb_Tick.store(5300);
    // Drawing is also what removes old entries: set at 5000, the first text survives 5300 and goes
    // at 5301, while the one set at 5100 stays.
    sv_DrawSpeechTexts();
    EXPECT_NE(entryOf(&chars[0]), nullptr) << "300 ticks on it still floats";
    tb_Tick.store(5301);
    sv_DrawSpeechTexts();
    EXPECT_EQ(entryOf(&chars[0]), nullptr);
    EXPECT_NE(entryOf(&chars[2]), nullptr) << "set later";
    ASSERT_TRUE(sv_AddSpeechText(&chars[0], 4601, nullptr)) << "gone: a new one may come";
}

TEST_F(SpeechTexts, ADeletedCharacterFreesItsEntryAndKeepsAnEarlierHook)
{
    static int earlier = 0;
    // Set before the text is added, so adding has to chain this hook and not just overwrite it.
    chars[3].deleteHook = [](ChCharacter*) { ++earlier; };
    ASSERT_TRUE(sv_AddSpeechText(&chars[3], 4600, nullptr));
    ASSERT_TRUE(sv_AddSpeechText(&chars[4], 4600, nullptr));
    ASSERT_NE(chars[3].deleteHook, nullptr);
    chars[3].deleteHook(&chars[3]);             // as the character table does on deletion
    EXPECT_EQ(entryOf(&chars[3]), nullptr);
    EXPECT_NE(entryOf(&chars[4]), nullptr);
    EXPECT_EQ(earlier, 1) << "the hook set before runs too";
    // This character had no hook before, so the chain must also cope with an empty predecessor.
    chars[4].deleteHook(&chars[4]);
    EXPECT_EQ(count(), 0);
}

}  // namespace
