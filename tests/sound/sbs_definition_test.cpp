// The bank tool: definitions in text form, compiling, the bank file and its round trip.
#include "sound/sb_library.h"
#include "sound/sbs_definition.h"
#include "tests/sound/sound_fixture.h"
#include "tests/support/sound_bank_writer.h"
#include "tests/support/wav_writer.h"

#include <fstream>
#include <iterator>

namespace {

// Reads a whole file as bytes. A file that cannot be opened gives an empty vector, so callers
// check the size before they index into it.
std::vector<unsigned char> readAll(const std::string& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Reads a name field up to its first zero byte. The offset has to lie inside the buffer and a zero
// has to follow it.
std::string fieldName(const std::vector<unsigned char>& b, size_t at)
{
    return std::string(reinterpret_cast<const char*>(&b[at]));
}

// Fixture for the bank tool, with a snd folder for source files. Tests build a definition by
// loading text or by single calls, compile it for a language and then write or play the result.
struct BankTool : SoundTest {
    void SetUp() override
    {
        SoundTest::SetUp();
        // Opening the tool also readies the sample library, as the tests use sb_ calls without
        // opening it themselves.
        ASSERT_EQ(sbs_Open(), 0);
        std::filesystem::create_directories(dir / "snd");
    }
    void TearDown() override
    {
        sbs_Close();
        SoundTest::TearDown();
    }
    // A Windows-style path of a file in the scratch folder.
    std::string win(const std::string& rel) const { return dir.string() + "\\" + rel; }
};

}  // namespace

TEST_F(BankTool, CompiledBankRoundTripsThroughTheFileAndPlays)
{
    ASSERT_TRUE(wav_WriteFile(path("snd/a.wav"), 44100, 1, 100, 1000));
    ASSERT_TRUE(wav_WriteFile(path("snd/b.wav"), 44100, 2, 50, 2000));
    ASSERT_TRUE(wav_WriteFile(path("snd/g1.wav"), 22050, 1, 30, 3000));
    ASSERT_TRUE(wav_WriteFile(path("snd/g2.wav"), 22050, 1, 40, 4000));
    // The text gives the bank name, the single samples up to {EndOfSamples}, then groups that each
    // begin with a name and end with {EndOfVariation}. Empty is a group without members, a case
    // with its own block form.
    std::string text = "Test~Bank\n" + win("snd\\a.wav") + "\n" + win("snd\\b.WAV") +
                       "\n{EndOfSamples}\nSteps\n" + win("snd\\g1.wav") + " " +
                       win("snd\\g2.wav") + "\n{EndOfVariation}\nEmpty\n{EndOfVariation}\n"
                       "{EndOfSampleBank}\n";
    ASSERT_TRUE(bank_WriteText(path("test.txt"), text));
    ASSERT_EQ(sbs_Load(path("test.txt").c_str(), "de"), 0);
    char name[64];
    ASSERT_EQ(sbs_GetName(name, sizeof name), 0);
    EXPECT_STREQ(name, "Test Bank");
    EXPECT_EQ(sbs_CountSamples(), 2);
    EXPECT_EQ(sbs_CountVars(), 2);
    // A null name counts the members of all groups together: two in Steps and none in Empty.
    EXPECT_EQ(sbs_CountVarSamples(nullptr), 2);
    ASSERT_EQ(sbs_Compile("de"), 0);
    ASSERT_EQ(sbs_WriteBin(path("test.sbf").c_str()), 0);

    auto files = {readAll(path("snd/a.wav")), readAll(path("snd/b.wav")),
                  readAll(path("snd/g1.wav")), readAll(path("snd/g2.wav"))};
    std::vector<std::vector<unsigned char>> f(files);
    auto bank = readAll(path("test.sbf"));
    size_t sizes = f[0].size() + f[1].size() + f[2].size() + f[3].size();
    // Each of the four entries costs 64 bytes in the table and 12 for its block header, hence 76.
    // Each of the two group members adds a 12-byte item, and the files follow unchanged.
    ASSERT_EQ(bank.size(), 324 + 76 * 2 + 76 * 2 + 12 * 2 + sizes);
    EXPECT_EQ(bank.size(), sbs_CompiledSize());
    EXPECT_EQ(fieldName(bank, 0), "Test Bank");
    EXPECT_EQ(bank_Get32(bank, 308), 4u);
    const char* names[] = {"a", "b", "Steps", "Empty"};
    const int kinds[] = {1, 1, 2, 2};
    for (int e = 0; e < 4; ++e) {
        // The name starts 4 bytes into the entry, behind the data offset. The kind at 54 leaves it
        // 50 bytes with its zero.
        EXPECT_EQ(fieldName(bank, 324 + 64 * e + 4), names[e]);
        EXPECT_EQ(bank[324 + 64 * e + 54], kinds[e]);
    }
    // Single blocks: format, size, then the file exactly.
    for (int e = 0; e < 2; ++e) {
        uint32_t off = bank_Get32(bank, 324 + 64 * e);
        EXPECT_EQ(bank_Get32(bank, off), 1u);
        // Has to stop the test on a mismatch, because the comparison below reads that many bytes
        // from the bank.
        ASSERT_EQ(bank_Get32(bank, off + 4), f[e].size());
        EXPECT_TRUE(std::equal(f[e].begin(), f[e].end(), bank.begin() + off + 12));
    }
    // The group: count, total, items, then the members from offset + 12 + 12 C.
    uint32_t g = bank_Get32(bank, 324 + 64 * 2);
    // Blocks follow the table in entry order without gaps, so the group starts after both single
    // blocks, each 12 bytes plus its file.
    EXPECT_EQ(g, bank_Get32(bank, 324) + 12 + f[0].size() + 12 + f[1].size());
    EXPECT_EQ(bank_Get32(bank, g), 2u);
    // The total covers the two items, 2 * 12 = 24 bytes, and the member files, but not the 12-byte
    // block header.
    EXPECT_EQ(bank_Get32(bank, g + 8), 24 + f[2].size() + f[3].size());
    EXPECT_EQ(bank_Get32(bank, g + 12 + 4), f[2].size());
    // The first member starts behind the header and the two items, at 12 + 24 = 36.
    EXPECT_TRUE(std::equal(f[2].begin(), f[2].end(), bank.begin() + g + 36));
    EXPECT_TRUE(std::equal(f[3].begin(), f[3].end(), bank.begin() + g + 36 + f[2].size()));
    // The empty group is a 12-byte block with count 0 and size 0 at the end.
    uint32_t empty = bank_Get32(bank, 324 + 64 * 3);
    EXPECT_EQ(empty + 12, bank.size());
    EXPECT_EQ(bank_Get32(bank, empty), 0u);
    EXPECT_EQ(bank_Get32(bank, empty + 8), 0u);

    // The compiled image is first in the loaded-bank list and plays at once.
    SbHandle h = sb_GetSampleHandle(nullptr, "steps");
    ASSERT_TRUE(h);
    EXPECT_EQ(sb_PlaySampleHandle(h, 0, 0), 0);
    EXPECT_TRUE(sb_IsSamplePlaying(h));

    // The written file loads through the sample folder and plays.
    sb_SetPath(dir.string().c_str());
    // The name differs in case from the written file and must still be found.
    SbBank* loaded = sb_LoadSampleBank("TEST.SBF", 1);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->count, 4);
    SbHandle b = sb_GetSampleHandle(loaded, "B");
    ASSERT_TRUE(b);
    EXPECT_EQ(sb_PlaySampleHandle(b, 0, 0), 0);
    // A handle for an empty group has nothing to play, so the play call reports the failure.
    EXPECT_EQ(sb_PlaySampleHandle(sb_GetSampleHandle(loaded, "Empty"), 0, 0), -1);
}

TEST_F(BankTool, EmptyDefinitionCompilesToAHeader)
{
    // A definition without entries is valid and gives just the 324-byte header with a count of 0.
    ASSERT_EQ(sbs_CreateSB("nothing"), 0);
    ASSERT_EQ(sbs_Compile("de"), 0);
    ASSERT_EQ(sbs_WriteBin(path("e.sbf").c_str()), 0);
    auto b = readAll(path("e.sbf"));
    ASSERT_EQ(b.size(), 324u);
    EXPECT_EQ(bank_Get32(b, 308), 0u);
    // Once the definition is freed, writing and adding fail until a new one is created or loaded.
    sbs_Free();
    EXPECT_EQ(sbs_WriteText(path("x.txt").c_str()), -1);
    EXPECT_EQ(sbs_AddSample("x\\y.wav"), -1);
}

TEST_F(BankTool, EntryNamesAndSoundFormats)
{
    // The entry name is the part between the last backslash and the extension. A dot in a folder
    // name does not count as one, and the limit is 49 characters, as the zero takes the last of
    // the 50 bytes.
    struct Case {
        const char* path;
        int rc;
        const char* name;
    } cases[] = {
        {"sfx\\voices\\Hallo_W1.wav", 0, "Hallo_W1"},
        {"c:\\a.b\\file", -1, ""},
        {"noslash.wav", -1, ""},
        {"dir\\nodot", -1, ""},
        {"d\\0123456789012345678901234567890123456789012345678.wav", 0,
         "0123456789012345678901234567890123456789012345678"},
        {"d\\01234567890123456789012345678901234567890123456789.wav", -1, ""},
    };
    for (const Case& c : cases) {
        char out[64] = "";
        EXPECT_EQ(sbs_EntryName(c.path, out, sizeof out), c.rc) << c.path;
        if (c.rc == 0) {
            EXPECT_STREQ(out, c.name);
        }
    }
    // The format comes from the extension alone, in either case: 1 for wav, 2 for mp3 and 0 for
    // others.
    EXPECT_EQ(sbs_FileFormat("a\\b.WAV"), 1);
    EXPECT_EQ(sbs_FileFormat("a\\b.mp3"), 2);
    EXPECT_EQ(sbs_FileFormat("a\\b.ogg"), 0);

    // A sample whose path has no backslash fails the compile.
    ASSERT_TRUE(wav_WriteFile(path("flat.wav"), 44100, 1, 10, 10));
    ASSERT_EQ(sbs_CreateSB("b"), 0);
    // Adding accepts the path without a look at its form. The compile is what needs an entry name
    // from it.
    ASSERT_EQ(sbs_AddSample(path("flat.wav").c_str()), 0);
    EXPECT_EQ(sbs_Compile("de"), -1);
    // A failed compile leaves no image to write, and the write must not create an empty file.
    EXPECT_EQ(sbs_WriteBin(path("flat.sbf").c_str()), -1);
    EXPECT_FALSE(std::filesystem::exists(path("flat.sbf")));
}

TEST_F(BankTool, LanguagePlaceholderPicksTheFolderAndStays)
{
    std::filesystem::create_directories(dir / "de");
    ASSERT_TRUE(wav_WriteFile(path("de/Ja_M1.wav"), 44100, 1, 20, 500));
    ASSERT_EQ(sbs_CreateSB("voices"), 0);
    // The compile puts its language argument in place of %lang, so "de" leads to the folder made
    // above.
    std::string p = win("%lang\\Ja_M1.wav");
    ASSERT_EQ(sbs_AddSample(p.c_str()), 0);
    EXPECT_EQ(sbs_Compile("en"), -1);  // no such folder
    ASSERT_EQ(sbs_Compile("de"), 0);
    char buf[300];
    ASSERT_NE(sbs_FirstSample(buf, sizeof buf), nullptr);
    // The definition keeps the placeholder, so it can be compiled again for another language.
    EXPECT_EQ(std::string(buf), p);
    EXPECT_TRUE(sb_FindEntry(nullptr, "Ja_M1"));
}

TEST_F(BankTool, TruncatedDefinitionFailsAndKeepsWhatWasRead)
{
    // The group g is never closed by {EndOfVariation}, so the text ends in the middle of it.
    ASSERT_TRUE(bank_WriteText(path("t.txt"), "bank\nx\\a.wav\nx\\b.wav\n{EndOfSamples}\ng\n"));
    EXPECT_EQ(sbs_Load(path("t.txt").c_str(), "de"), -1);
    EXPECT_EQ(sbs_CountSamples(), 2);
    // The failed load still leaves an open definition with its two samples. sbs_Free has to come
    // before the next load.
    EXPECT_EQ(sbs_Load(path("t.txt").c_str(), "de"), -1);  // one is open already
    sbs_Free();
    ASSERT_TRUE(bank_WriteText(path("e.txt"), ""));
    EXPECT_EQ(sbs_Load(path("e.txt").c_str(), "de"), -1);
    sbs_Free();
    EXPECT_EQ(sbs_Load(path("missing.txt").c_str(), "de"), -1);
}

TEST_F(BankTool, TildeStandsForASpaceBothWays)
{
    ASSERT_TRUE(bank_WriteText(path("t.txt"),
                               "my~bank x\\Alte~Frau.wav {EndOfSamples} Gruppe~Eins x\\g~1.wav "
                               "{EndOfVariation} {EndOfSampleBank}"));
    // Spaces and line breaks both separate tokens, which is why a space inside a name has to be
    // written as a tilde.
    ASSERT_EQ(sbs_Load(path("t.txt").c_str(), "de"), 0);
    char buf[300];
    ASSERT_NE(sbs_FirstSample(buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "x\\Alte Frau.wav");
    ASSERT_EQ(sbs_AddVarSample("Gruppe Eins", "x\\g 2.wav"), 0);
    // A group takes each path once, and a path cannot be added to a group that does not exist.
    EXPECT_EQ(sbs_AddVarSample("Gruppe Eins", "x\\g 2.wav"), -1);
    EXPECT_EQ(sbs_AddVarSample("Gruppe Zwei", "x\\g 2.wav"), -1);
    EXPECT_GT(sbs_GetChangeCount(), 0);
    ASSERT_EQ(sbs_WriteText(path("out.txt").c_str()), 0);
    // Saving the text resets the change count, so a count above 0 means unsaved edits.
    EXPECT_EQ(sbs_GetChangeCount(), 0);
    auto out = readAll(path("out.txt"));
    // Writing puts one token on a line whatever the layout of the source, turns spaces back into
    // tildes and includes the member added above.
    EXPECT_EQ(std::string(out.begin(), out.end()),
              "my~bank\nx\\Alte~Frau.wav\n{EndOfSamples}\nGruppe~Eins\nx\\g~1.wav\nx\\g~2.wav\n"
              "{EndOfVariation}\n{EndOfSampleBank}\n");
}

TEST_F(BankTool, OverlongTokensNamesAndPathsAreRefused)
{
    // 50 characters are one more than a name can hold, and the path is 2 + 250 + 4 = 256
    // characters long.
    const std::string name50(50, 'n'), path256 = "x\\" + std::string(250, 'p') + ".wav";
    const std::string token256(256, 't');
    struct Case {
        std::string text;
    } cases[] = {
        {name50 + " {EndOfSamples} {EndOfSampleBank}"},
        {"b " + path256 + " {EndOfSamples} {EndOfSampleBank}"},
        {"b " + token256 + " {EndOfSamples} {EndOfSampleBank}"},
        {"b {EndOfSamples} " + name50 + " {EndOfVariation} {EndOfSampleBank}"},
    };
    for (const Case& c : cases) {
        // A failed load can leave a definition open. Without this call the next load would fail
        // for that reason and say nothing about its text.
        sbs_Free();
        ASSERT_TRUE(bank_WriteText(path("o.txt"), c.text));
        EXPECT_EQ(sbs_Load(path("o.txt").c_str(), "de"), -1) << c.text.substr(0, 60);
    }
    EXPECT_EQ(sbs_CreateSB(name50.c_str()), -1);
    ASSERT_EQ(sbs_CreateSB("ok"), 0);
    EXPECT_EQ(sbs_SetName(name50.c_str()), -1);
    EXPECT_EQ(sbs_AddSample(path256.c_str()), -1);
    EXPECT_EQ(sbs_AddVar(name50.c_str()), -1);
    ASSERT_EQ(sbs_AddVar("g"), 0);
    EXPECT_EQ(sbs_AddVarSample("g", path256.c_str()), -1);
    // A refused addition must leave nothing behind, in the sample list or in the group.
    EXPECT_EQ(sbs_CountSamples(), 0);
    EXPECT_EQ(sbs_CountVarSamples("g"), 0);
}

TEST_F(BankTool, PreviewPlaysAFileOrAGroupMember)
{
    // A full second of sound, so that the preview is still running when it is queried.
    ASSERT_TRUE(wav_WriteFile(path("snd/p.wav"), 44100, 1, 44100, 1000));
    std::string p = win("snd\\p.wav");
    ASSERT_EQ(sbs_CreateSB("b"), 0);
    ASSERT_EQ(sbs_AddVar("grp"), 0);
    EXPECT_EQ(sbs_PlaySample("grp", "de"), -1);  // empty group
    ASSERT_EQ(sbs_AddVarSample("grp", p.c_str()), 0);
    // The name is that of a group, so one of its members plays. The same call also takes a file
    // path, as the last check does.
    ASSERT_EQ(sbs_PlaySample("grp", "de"), 0);
    EXPECT_EQ(sbs_IsPreviewPlaying(), 1);
    sbs_StopPreview();
    EXPECT_EQ(sbs_IsPreviewPlaying(), 0);
    EXPECT_EQ(sbs_PlaySample(win("snd\\none.wav").c_str(), "de"), -1);
}
