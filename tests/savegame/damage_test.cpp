/*
 * Damages savegames in many ways and checks that the loader turns them down as a whole. A test
 * builds a sound file with standard(), cuts it or changes it through the offsets in "at", and
 * hands the bytes to expectRefused, which wants a log line, an unchanged game digest and no
 * section reader called. The last tests look at the writer and at sections without an owner: a
 * save that fails must leave the earlier file as it was.
 */
#include <map>

#include "tests/savegame/save_fixture.h"
#include "platform/bytes.h"

namespace {

class SaveDamage : public SaveTest {
protected:
    // Section name to byte offset in the uncompressed file. standard() refills it, so the offsets
    // belong to the file built last, and a changed content moves them.
    std::map<std::string, size_t> at;

    SvwFile standard(const SvwContent& content = {})
    {
        SvwFile file(LS_VERSION);
        file.standard(LS_FLAG_RUNNING, 500, content);
        at.clear();
        for (auto& m : file.marks)
            at[m.first] = m.second;
        return file;
    }
    // Loads bytes as a savegame: must be refused with a log line and change nothing.
    void expectRefused(const std::string& bytes, const std::string& what, const char* log = "ls_",
                       bool gzip = true)
    {
        SCOPED_TRACE(what);
        // With gzip false the bytes go to disk as they are, for callers whose bytes are already a
        // compressed stream.
        ASSERT_TRUE(put("saves/bad.sav", bytes, gzip));
        uint64_t before = gm_Digest();
        int loads = 0;
        // The readers' call counts are summed over the sections, so one call to whichever reader
        // during the load shows as a difference.
        for (int n : svt().loads)
            loads += n;
        // Empties the log, so that a line from an earlier case cannot satisfy the check.
        cmt_TakeLog();
        EXPECT_EQ(ls_LoadGame("saves/bad.sav", 1), 0);
        EXPECT_TRUE(cmt_LogHas(log)) << "no log line " << log;
        EXPECT_EQ(gm_Digest(), before) << "the refused file changed the game";
        int after = 0;
        for (int n : svt().loads)
            after += n;
        EXPECT_EQ(after, loads) << "a foreign section was taken from a refused file";
    }
    static std::string str(const SvwFile& f) { return std::string(f.b.begin(), f.b.end()); }
    // The file is taken by value, so the caller's copy stays sound. Four bytes are written,
    // whatever the width of the field: for a narrower one the value must also carry the
    // neighbouring bytes, as 732 | (600 << 16) does with 732 in the low 16 bits and 600 behind it.
    static std::string patched(SvwFile f, size_t offset, int32_t value)
    {
        by_PutI32(f.b.data() + offset, value);
        return str(f);
    }
};

TEST_F(SaveDamage, FilesCutAtEverySectionAndMidRecordAreRefused)
{
    SvwFile file = standard();
    std::string whole = str(file);
    ASSERT_TRUE(put("saves/whole.sav", whole));
    // The uncut file has to load first; otherwise the refusals below would prove nothing about the
    // cuts. That load replaces the game, so the town is built anew.
    ASSERT_EQ(ls_LoadGame("saves/whole.sav", 1), 1) << cmt_TakeLog();
    ASSERT_TRUE(tt_Build(&town, 1234));
    std::vector<size_t> cuts;
    // Each section gives two cuts, at its start and halfway to the next mark: marks at 100 and 140
    // give 100 and 120. The last mark has no successor and is left out.
    for (size_t i = 0; i + 1 < file.marks.size(); ++i) {
        size_t a = file.marks[i].second, b = file.marks[i + 1].second;
        cuts.push_back(a);
        cuts.push_back(a + (b - a) / 2);
    }
    cuts.push_back(whole.size() - 1);
    // A cut at the full length would be the sound file, which loads.
    for (size_t cut : cuts)
        if (cut < whole.size())
            expectRefused(whole.substr(0, cut), "cut at " + std::to_string(cut));
}

TEST_F(SaveDamage, CountsAboveTheTablesAreRefused)
{
    struct Case {
        const char* what;
        const char* section;
        // Counted from the section's mark. In "commands" the records are 153 bytes long, so 153 +
        // 149 = 302 is the last four bytes of record 1; a 0 there makes the list loop.
        size_t offset;
        // Counts above a limit are one too many, such as 10245 objects for 10244 places, so that a
        // check off by one is noticed.
        int32_t value;
        const char* log;
    } cases[] = {
        {"objects above 10244", "objekte", 0, 10245, "object count 10245"},
        {"negative object count", "objekte", 0, -1, "object count -1"},
        {"object prototype 0", "objekte", 4, 0, "has prototype 0"},
        {"object prototype 732", "objekte", 4, 732 | (600 << 16), "has prototype 732"},
        {"buildings above 256", "gebaeude", 0, 257, "building count 257"},
        {"building prototype 88", "gebaeude", 4, 88 | (650 << 8), "has prototype 88"},
        {"building places above the table", "extras", size_t(-4), 257, "building-place table of 257"},
        {"person index 768", "spieler", 46, 768 | (0xFF << 24), "person index 768"},
        {"persons above 768", "spieler", 2, 769, "person count 769"},
        {"market rows above 85", "staedte", 0, 86, "market row count 86"},
        {"events above 1024", "events", 0, 1025, "1025 events"},
        {"type data above 160", "events", 4, 161, "161 bytes of type data"},
        {"notices above 256", "events", 8, 257, "notice count 257"},
        {"cutscene requests above 96", "cutscenes", 0, 97, "request count 97"},
        {"person characters above 768", "characters", 0, 769, "character count 769"},
        {"a looping receive-pool list", "commands", 153 + 149, 0, "broken receive pool"},
        {"a status entry of slot 40000", "commands", 8192 * 153 + 8 + 32768 * 153 + 8 + 2, 40000,
         "names slot 40000"},
    };
    for (const Case& c : cases) {
        SvwFile file = standard();
        // Offset size_t(-4) wraps round in the unsigned sum: with a base of 1000 it gives 996, the
        // four bytes just before the section's mark.
        size_t base = at.at(c.section);
        std::string bytes = patched(file, base + c.offset, c.value);
        if (c.offset == size_t(-4))
            bytes = patched(file, base - 4, c.value);
        expectRefused(bytes, c.what, c.log);
    }
}

TEST_F(SaveDamage, RecordsOutsideTheirLimitsAreRefused)
{
    struct Case {
        const char* what;
        SvwContent content;
        // Null where the content itself is already beyond the limit and no bytes need changing.
        const char* patchSection;
        size_t offset;
        int32_t value;
        const char* log;
    };
    SvwContent text;
    // A text of 1025 bytes, one above the limit, written by the builder with a matching length.
    text.events = {{5, 1, 1025}};
    SvwContent cut;
    cut.cuts = {{31, 17}};
    SvwContent chr;
    chr.characters = 1;
    const Case cases[] = {
        {"an event text above 1024", text, nullptr, 0, 0, "text of 1025 bytes"},
        {"17 participants", cut, nullptr, 0, 0, "17 participants"},
        {"character slot 768", chr, "characters", 4, 768, "character slot 768"},
        {"character slot -2", chr, "characters", 4, -2, "character slot -2"},
    };
    for (const Case& c : cases) {
        SvwFile file = standard(c.content);
        std::string bytes = c.patchSection ? patched(file, at.at(c.patchSection) + c.offset, c.value) : str(file);
        expectRefused(bytes, c.what, c.log);
    }
    // Two action entries of the player's character whose next links go round.
    SvwFile file = standard(chr);
    // The pool starts 4 + 255 + 4 = 263 bytes after the mark, and its entries are 242 bytes apart.
    // The link at 238 of entry 0 names entry 1, and the one at 242 + 238 = 480 names entry 0
    // again.
    size_t pool = at.at("characters") + 4 + 255 + 4;
    const std::pair<size_t, int32_t> loop[] = {
        {0, 1}, {5, 0}, {238, 1}, {242 + 0, 1}, {242 + 5, 0}, {242 + 238, 0},
    };
    for (auto [offset, value] : loop)
        by_PutI32(file.b.data() + pool + offset, value);
    expectRefused(str(file), "a looping action chain", "loops");
}

TEST_F(SaveDamage, BrokenGzipIsRefused)
{
    SvwFile file = standard();
    ASSERT_TRUE(file.save("saves/good.sav"));
    std::string raw = disk("saves/good.sav");
    // Guards the index arithmetic below, which reaches into the middle and six bytes from the end.
    ASSERT_GT(raw.size(), size_t(100));
    std::string middle = raw;
    // XOR with a value other than 0 changes each of the 16 bytes for certain, whatever they held.
    for (size_t i = raw.size() / 2; i < raw.size() / 2 + 16; ++i)
        middle[i] = char(middle[i] ^ 0x5A);
    expectRefused(middle, "damaged deflate data", "ls_", false);
    std::string trailer = raw;
    // A gzip stream ends with four bytes of checksum and four of length, so the sixth byte from
    // the end lies in the checksum. The data still unpack completely, and the damage shows at the
    // very end.
    trailer[raw.size() - 6] = char(trailer[raw.size() - 6] ^ 0xFF);
    expectRefused(trailer, "damaged checksum", "ls_", false);
    expectRefused(raw.substr(0, raw.size() / 3), "cut compressed stream", "ls_", false);
}

TEST_F(SaveDamage, AFailedSaveKeepsTheOldFile)
{
    ASSERT_EQ(ls_SaveGame("saves/slot.sav", "alt", LS_FLAG_RUNNING), 1);
    std::string old = disk("saves/slot.sav");
    ASSERT_FALSE(old.empty());
    // Another town is built so that a save which did go through would write different bytes.
    tt_Build(&town, 77);
    for (int failing : {int(LS_SEC_SCENE), int(LS_SEC_ROUTEN)}) {
        svt().failSave[failing] = true;
        cmt_TakeLog();
        EXPECT_EQ(ls_SaveGame("saves/slot.sav", "neu", LS_FLAG_RUNNING), 0);
        EXPECT_TRUE(cmt_LogHas("ls_SaveGame"));
        EXPECT_TRUE(disk("saves/slot.sav") == old) << "the old savegame was touched";
        // The failed attempt must not leave its temporary file behind either.
        EXPECT_FALSE(std::filesystem::exists(root + "saves/slot.sav.~tmp"));
        // Switched off again so that the next round fails in its own section alone.
        svt().failSave[failing] = false;
    }
    // Without an owner of a section the save is refused the same way.
    ls_Hooks.section[LS_SEC_AVATARE].save = nullptr;
    EXPECT_EQ(ls_SaveGame("saves/slot.sav", "neu", LS_FLAG_RUNNING), 0);
    EXPECT_TRUE(cmt_LogHas("no writer"));
    EXPECT_TRUE(disk("saves/slot.sav") == old);
}

TEST_F(SaveDamage, ASectionWithoutOwnerRefusesTheLoad)
{
    // Saved while the section still has its owner, so the file is complete and the later refusal
    // comes from the reading side.
    ASSERT_EQ(ls_SaveGame("saves/a.sav", "x", LS_FLAG_RUNNING), 1);
    ls_Hooks.section[LS_SEC_HOTKEYS] = LsSection{};
    uint64_t before = gm_Digest();
    EXPECT_EQ(ls_LoadGame("saves/a.sav", 1), 0);
    EXPECT_TRUE(cmt_LogHas("building hotkeys"));
    EXPECT_EQ(gm_Digest(), before);
}

}  // namespace
