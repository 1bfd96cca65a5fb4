// The sound group: the context rule, plain and positional playing, waiting for a
// sample and the speaker codes; with a mixer on a manual clock and without output.
#include <string>

#include "script/evt_handle.h"
#include "sound/sb_library.h"
#include "tests/script_groups/group_fixture.h"
#include "tests/sound/sound_fixture.h"
#include "tests/support/sound_bank_writer.h"
#include "tests/support/wav_writer.h"

namespace {

// Plays samples from scripts and checks them through the sound library itself. SetUp starts the
// library, writes a bank with two samples into the test's directory and then opens the script
// harness; TearDown undoes this in reverse, so scripts are gone before the library closes. The
// tests start short scripts, read handles from the registers and resolve them with evh_Get.
class ScriptSoundCmds : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    ASSERT_EQ(sb_Init(0, 16, 2, 16, 44100), 0);
    sb_SetPath(dir.string().c_str());
    // At 8000 samples a second, 800 samples make "ding" 100 ms long and 8000 make "gong" one
    // second. The tests on looping and waiting depend on these lengths.
    std::vector<BankFileEntry> entries = {{"ding", 1, {wav_Make(8000, 1, 800, 1000)}},
                                          {"gong", 1, {wav_Make(8000, 1, 8000, 1000)}}};
    ASSERT_TRUE(wav_Write(path("glocke.sbk"), bank_Make("glocke.sbk", entries)));
    script.open();
  }
  void TearDown() override {
    script.close();
    sb_Exit();
    SoundTest::TearDown();
  }
  EvtScript* start(const std::string& text, int32_t context = -1) { return script.start(text, "test.esc", context); }
  // The registers are static in the harness and keep their values from one script to the next,
  // which is how a later script can stop a sample that an earlier one started.
  static int32_t& r(int i) { return ScriptHarness::r[i]; }
  ScriptHarness script;
};

TEST_F(ScriptSoundCmds, ScriptsOfAnotherContextStaySilent) {
  evt_SetContext(3);
  // This script runs in context 9 while the current one is 3, so PlaySample answers 0 and no
  // handle becomes busy; the same call below, run in context 3, plays.
  ASSERT_NE(start("void main() { r = LoadSampleBank(\"glocke.sbk\"); r1 = PlaySample(\"ding\", 1); }", 9), nullptr);
  EXPECT_NE(r(0), 0) << "banks load in any context";
  EXPECT_EQ(r(1), 0);
  EXPECT_EQ(sb_CountBusyHandles(), 0);
  ASSERT_NE(start("void main() { r1 = PlaySample(\"ding\", 1); r2 = GetSampleBankHandle(\"GLOCKE.SBK\"); }", 3),
            nullptr);
  ASSERT_NE(r(1), 0);
  EXPECT_EQ(r(2), r(0)) << "the loaded bank keeps its handle";
  // For sounds the handle table stores the sample's id in the pointer value itself. It is
  // converted back to a number and must not be dereferenced.
  auto id = reinterpret_cast<uintptr_t>(evh_Get(r(1), EVH_SOUND));
  SbHandle h;
  h.id = uint32_t(id);
  EXPECT_EQ(sb_IsSamplePlaying(h), 1);
  ASSERT_NE(start("void main() { StopSample(r1); KillSampleBank(r); }", 9), nullptr);
  EXPECT_EQ(sb_IsSamplePlaying(h), 0) << "stopping works from any context";
  EXPECT_EQ(evh_Get(r(0), EVH_BANK), nullptr) << "the freed bank's handle ended with it";
  EXPECT_EQ(sb_FindSampleBank("glocke.sbk"), nullptr);
}

TEST_F(ScriptSoundCmds, PlaySample3DWithMode0PlaysPlainlyWithLoopCount0) {
  ASSERT_NE(start("void main() { LoadSampleBank(\"glocke.sbk\"); r = PlaySample3D(0, 500, \"ding\", 0); }"), nullptr);
  ASSERT_NE(r(0), 0);
  SbHandle h;
  h.id = uint32_t(reinterpret_cast<uintptr_t>(evh_Get(r(0), EVH_SOUND)));
  EXPECT_EQ(sb_IsSamplePlaying(h), 1);
  // The clock moves only through ticks, and sb_Update then lets the library act on the time
  // passed; a sample played once would have ended by now.
  ticks(30);
  sb_Update();
  EXPECT_EQ(sb_IsSamplePlaying(h), 1) << "loop count 0: the 100 ms sample repeats";
  ASSERT_NE(start("void main() { StopSample(r); }"), nullptr);
  EXPECT_EQ(sb_IsSamplePlaying(h), 0);
  // An unknown sample name gives handle 0 and the script still runs on.
  ASSERT_NE(start("void main() { r1 = PlaySample3D(0, 500, \"nosuch\", 0); }"), nullptr);
  EXPECT_EQ(r(1), 0);
}

TEST_F(ScriptSoundCmds, WaitForSampleWaitsOnlyInStepMode1) {
  ASSERT_NE(start("void main() { LoadSampleBank(\"glocke.sbk\"); r = PlaySample(\"gong\", 1); }"), nullptr);
  // Without #singlestep the script runs through within start, so r1 is already set with no step
  // call between.
  ASSERT_NE(start("void main() { WaitForSample(r); r1 = 1; }"), nullptr);
  EXPECT_EQ(r(1), 1) << "step mode 0 does not wait";
  ASSERT_NE(start("void main() { #singlestep WaitForSample(r); r2 = 1; }"), nullptr);
  ScriptHarness::step(3);
  EXPECT_EQ(r(2), 0) << "the second-long gong still plays";
  // Each turn moves the clock, updates the library and steps the script, in that order, so the
  // script sees the sample's end in the same turn. The limit of 100 turns makes a wait that does
  // not end fail below.
  for (int i = 0; i < 100 && r(2) == 0; i++) {
    ticks(10);
    sb_Update();
    ScriptHarness::step();
  }
  EXPECT_EQ(r(2), 1);
}

TEST_F(ScriptSoundCmds, SpeakerCodesAreImported) {
  ASSERT_NE(start("void main() { r = (SND_W2 * 1000) + (SND_HS * 10) + SND_VAR + (SND_NONE * 100000); }"), nullptr);
  // One register checks four codes, each in its own decimal place: W2 is -1, HS is -6, VAR is -8
  // and NONE is -7, together -701068.
  EXPECT_EQ(r(0), -1000 - 60 - 8 - 700000);
}

// Without a sound output every sample reports playing: WaitForSample must not wait.
TEST(ScriptSoundNoOutput, WaitForSampleDoesNotWait) {
  // There is no fixture here, so the test sets up memory itself and leaves sb_Init out; that is
  // what makes sb_IsOpen answer 0.
  ASSERT_EQ(m_Init(48000), 1);
  ScriptHarness script;
  script.open();
  ASSERT_EQ(sb_IsOpen(), 0);
  ASSERT_NE(script.start("void main() { #singlestep r = GetSampleHandle(0, \"ding\"); WaitForSample(r); r1 = 1; }"),
            nullptr);
  EXPECT_NE(ScriptHarness::r[0], 0) << "the placeholder handle";
  ScriptHarness::step(2);
  EXPECT_EQ(ScriptHarness::r[1], 1);
  script.close();
  m_Shutdown();
}

}  // namespace
