// The action-event section of the savegame: byte-exact round trips, old files,
// the packed pool after a load, the replay of the message events, and damaged
// sections and command-28 texts refused without touching the pool.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "base/vfs.h"
#include "events/core/he_msgbox.h"
#include "tests/events/he_env.h"
#include "tests/support/command_layer.h"
#include "tests/support/he_section_writer.h"
#include "tests/support/proto_writer.h"
#include "events/hooks/sv_event_view.h"
#include "world/gm_spieler.h"
#include "world/save/ls_file.h"
#include "world/save/ls_hooks.h"
#include "world/save/ls_io.h"
#include "world/cm_exec.h"
#include "world/cm_queue.h"

namespace {

// Fixture for round trips through a temporary folder. A test describes a section as an HswSection,
// hsw_Build turns it into bytes, put writes them, and load or loadAll feeds them to ls_LoadHE;
// save goes the other way through ls_SaveHE. The reader takes its mode from the globals
// ls_Checking and ls_Version, so load sets both around each call and puts them back.
class HeSaveSection : public HeEnv {
protected:
    void SetUp() override
    {
        HeEnv::SetUp();
        root = pw_TempFolder("he_save");
        vfs_init(root.c_str(), VFS_MODE_UPPER);
        ls_Version = LS_VERSION;
    }
    void TearDown() override
    {
        // The globals outlive the fixture, so the next test must find keeping mode and the current
        // version again.
        ls_Checking = false;
        ls_Version = LS_VERSION;
        vfs_exit(0);
        // The error_code form does not throw, so a folder that cannot be deleted does not fail the
        // test. The file system is shut down beforehand.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
        HeEnv::TearDown();
    }
    void put(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        VfsFile* f = vfs_Tfopen(name.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // An empty vector still leaves a file behind, of zero length.
        if (!bytes.empty()) {
            ASSERT_EQ(vfs_fwrite(bytes.data(), 1, bytes.size(), f), int(bytes.size()));
        }
        vfs_fclose(f);
    }
    // The file's bytes as the reader sees them (the file system may pack what it writes).
    std::vector<uint8_t> disk(const std::string& name)
    {
        // A file that cannot be opened yields an empty vector, the same as an empty file.
        // Otherwise blocks of up to 4096 bytes are appended until a read returns nothing.
        std::vector<uint8_t> out;
        VfsFile* f = vfs_Tfopen(name.c_str(), "rb");
        if (!f)
            return out;
        uint8_t buf[4096];
        for (int n; (n = vfs_fread(buf, 1, sizeof buf, f)) > 0;)
            out.insert(out.end(), buf, buf + n);
        vfs_fclose(f);
        return out;
    }
    // One pass of the reader over a file: checking only, or keeping.
    int load(const std::string& name, bool checking, int32_t version = LS_VERSION)
    {
        VfsFile* f = vfs_Tfopen(name.c_str(), "rb");
        // -1 stands for a file that did not open, so a test expecting 0 cannot mistake a missing
        // file for a refused section.
        if (!f)
            return -1;
        ls_Checking = checking;
        ls_Version = version;
        int ok = ls_LoadHE(f);
        ls_Checking = false;
        ls_Version = LS_VERSION;
        vfs_fclose(f);
        return ok;
    }
    // Both passes, then the fix-up, as the load does.
    int loadAll(const std::string& name, int32_t version = LS_VERSION)
    {
        // A section that fails the checking pass never reaches the keeping pass, which is the one
        // that fills the pool. A file that does not open also ends here as 0.
        if (load(name, true, version) != 1)
            return 0;
        int ok = load(name, false, version);
        // The fix-up runs only over a pool that was loaded completely, and only when a hook is
        // installed.
        if (ok == 1 && ls_Hooks.fixupEvents)
            ls_Hooks.fixupEvents();
        return ok;
    }
    std::vector<uint8_t> save(const std::string& name)
    {
        // ASSERT cannot be used in a function that returns a value, so a failed open is reported
        // with EXPECT and answered with an empty vector.
        VfsFile* f = vfs_Tfopen(name.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (!f)
            return {};
        EXPECT_EQ(ls_SaveHE(f), 1);
        vfs_fclose(f);
        return disk(name);
    }
    std::string root;
};

HswSection standard()
{
    // Three events that differ in flags, state, text and type, plus notices and action-point
    // entries. The fill bytes 0x21 and 0x42 differ so that mixed-up data blocks show, and the
    // serials skip 13 so that a serial cannot pass for a slot number.
    HswSection s;
    HswEvent a;
    a.serial = 11;
    a.value = 5;
    a.dataFill = 0x21;
    HswEvent b;
    b.serial = 12;
    b.flags = HE_F_LISTED;
    b.state = 3;
    b.text = "Eine Nachricht";
    b.dataFill = 0x42;
    HswEvent c;
    c.serial = 14;
    c.type = HT_LIVING;
    c.flags = HE_F_NETWORK | HE_F_ROUND_END;
    c.state = 7;
    s.events = {a, b, c};
    s.notices = 2;
    s.apEvents = 3;
    return s;
}

TEST_F(HeSaveSection, ByteExactRoundTrip)
{
    const std::vector<uint8_t> bytes = hsw_Build(standard());
    put("in.dat", bytes);
    ASSERT_EQ(loadAll("in.dat"), 1) << cmt_TakeLog();
    EXPECT_EQ(he_CountLive(), 3);
    EXPECT_STREQ(he_Slot(1)->text, "Eine Nachricht");
    // The length counts the closing zero byte: 14 characters plus 1.
    EXPECT_EQ(he_Slot(1)->textLen, 15);
    ASSERT_NE(he_Notice(1), nullptr);
    EXPECT_EQ(he_Notice(1)->event, he_Slot(0)) << "notices find their event by serial";
    EXPECT_EQ(he_ApEvent(0)->actionPoints, -3);
    const std::vector<uint8_t> out = save("out.dat");
    // The sizes are compared first, which keeps out[i] in range; the loop then stops at the first
    // byte that differs.
    ASSERT_EQ(out.size(), bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(out[i], bytes[i]) << "byte " << i << " of " << bytes.size();
}

TEST_F(HeSaveSection, ThePoolIsPackedOnLoad)
{
    // Six events fill slots 0 to 5. Freeing 0, 2 and 3 leaves 1, 4 and 5, so the high mark stays
    // at 5 with three live events; after the load the same three must sit in 0 to 2.
    for (int i = 0; i < 6; ++i)
        make(HT_COUNT, -1, HE_F_LISTED);
    for (int i : {0, 2, 3})
        he_Free(const_cast<HeEvent*>(he_Slot(i)));
    ASSERT_EQ(he_HighMark(), 5);
    save("holes.dat");
    // The pool is emptied so that whatever is found afterwards came from the file.
    he_FreeAll();
    ASSERT_EQ(loadAll("holes.dat"), 1);
    EXPECT_EQ(he_CountLive(), 3);
    EXPECT_EQ(he_HighMark(), 2) << "records in slots 0..n-1";
    EXPECT_EQ(he_ListedHighMark(), 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(he_ListedAt(i), he_Slot(i));
        // A pending command and a bar entry belong to the running game, so a loaded event starts
        // with neither.
        EXPECT_EQ(he_Slot(i)->pendingCmd, -1);
        EXPECT_EQ(he_Slot(i)->barEntry, nullptr);
    }
    EXPECT_EQ(he_SlotOf(make(HT_COUNT)), 3) << "the next event is made in slot n";
}

TEST_F(HeSaveSection, FilesBefore65583HaveNoParticipants)
{
    HswSection s = standard();
    // The writer lays out the records for this version, and the reader must be told the same one,
    // because the record layout depends on it.
    s.version = 65582;
    put("old.dat", hsw_Build(s));
    EXPECT_EQ(load("old.dat", true, LS_VERSION), 0) << "read as a new file the records do not fit";
    ASSERT_EQ(loadAll("old.dat", 65582), 1) << cmt_TakeLog();
    ASSERT_EQ(he_CountLive(), 3);
    // The participants that an old file lacks are filled with -1, not 0.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(he_Slot(0)->extra[i], -1);
    // The third event's state comes out right only if the two records before it were read at their
    // old length.
    EXPECT_EQ(he_Slot(2)->state, 7);
}

TEST_F(HeSaveSection, ConstructionEventsForgetTheirSiteModel)
{
    HswSection s;
    HswEvent a, b;
    a.type = b.type = 13;
    a.state = 6;
    b.state = 2;
    // The nonzero fill makes a reset visible. Word 4 becomes -1 in both events, but byte 36 is
    // cleared only in state 6 and keeps 0x33 in state 2.
    a.dataFill = b.dataFill = 0x33;
    b.serial = 2;
    s.events = {a, b};
    put("bau.dat", hsw_Build(s));
    he_RegisterType(13, [](HeEvent*) {}, [](HeEvent*) {});
    ASSERT_EQ(loadAll("bau.dat"), 1);
    EXPECT_EQ(he_DataWord(he_Slot(0), 4), -1);
    EXPECT_EQ(he_Slot(0)->data[36], 0) << "state 6";
    EXPECT_EQ(he_DataWord(he_Slot(1), 4), -1);
    EXPECT_EQ(he_Slot(1)->data[36], 0x33);
    // Type registrations outlast the test, so the empty handlers are taken out again.
    he_RegisterType(13, nullptr, nullptr);
}

// The message events and the listed events with a state run once after the load,
// with state 0 and turn flag 2; their states come back, the voice flag does not.
TEST_F(HeSaveSection, ReplayAfterLoading)
{
    struct Seen {
        int type;
        int32_t state;
        int32_t turn;
    };
    // The recording lambda captures nothing, so the list has to be static; it is cleared because a
    // static keeps its contents when the test is repeated.
    static std::vector<Seen> seen;
    seen.clear();
    auto rec = [](HeEvent* e) { seen.push_back({e->type, e->state, sv_EventView.turnFlag}); };
    he_RegisterType(5, [](HeEvent*) {}, rec);
    he_RegisterType(HT_COUNT, [](HeEvent*) {}, rec);
    HswSection s;
    // Each event tests one rule: prod replays for its type without being listed, listedBusy
    // because it is listed with state 2. listedIdle is listed but has state 0, plain has state 9
    // but is not listed, and box must lose its voice flag.
    HswEvent prod, listedIdle, listedBusy, plain, box;
    prod.type = 5;
    prod.state = 4;
    listedIdle.flags = listedBusy.flags = HE_F_LISTED;
    listedBusy.state = 2;
    plain.state = 9;
    box.type = HE_MESSAGEBOX;
    box.flags = HE_F_LOCAL | HE_F_LISTED;
    box.state = 1;
    box.personIndex = town.rivale;      // not the current player: it shows nothing
    box.personId = rivale;
    box.text = "Text";
    // The fill value goes into every data byte, so the box's flags byte receives both flags as
    // well.
    box.dataFill = HE_BOX_VOICE | HE_BOX_BIG;
    s.events = {prod, listedIdle, listedBusy, plain, box};
    for (int i = 0; i < 5; ++i)
        s.events[size_t(i)].serial = 20 + i;
    put("replay.dat", hsw_Build(s));
    // Starting from 1 separates the three values: handlers must see 2, and the 0 expected
    // afterwards cannot be a leftover.
    sv_EventView.turnFlag = 1;
    ASSERT_EQ(loadAll("replay.dat"), 1);
    ASSERT_EQ(seen.size(), 2u) << "type 5 and the busy listed event";
    EXPECT_EQ(seen[0].type, 5);
    for (const Seen& x : seen) {
        EXPECT_EQ(x.state, 0);
        EXPECT_EQ(x.turn, 2);
    }
    EXPECT_EQ(sv_EventView.turnFlag, 0);
    // The handlers saw state 0 in slots 0 and 2, so 4 and 2 here prove that the saved states were
    // put back after the replay.
    EXPECT_EQ(he_Slot(0)->state, 4);
    EXPECT_EQ(he_Slot(2)->state, 2);
    EXPECT_EQ(he_Slot(3)->state, 9);
    ASSERT_EQ(he_Slot(4)->type, HE_MESSAGEBOX);
    EXPECT_EQ(he_Slot(4)->state, 1);
    EXPECT_EQ(he_Slot(4)->data[HE_BOX_FLAGS_BYTE] & HE_BOX_VOICE, 0) << "the voice flag is gone for good";
    EXPECT_NE(he_Slot(4)->data[HE_BOX_FLAGS_BYTE] & HE_BOX_BIG, 0);
    he_RegisterType(5, nullptr, nullptr);
}

// ---- Bad input ------------------------------------------------------------------------

struct Damaged {
    // One bad section, with a label for the failure message. cutTo is the number of bytes kept
    // from the start.
    const char* what;
    HswSection section;
    size_t cutTo = 0;           // 0: whole
};

std::vector<Damaged> damagedSections(uint16_t person)
{
    std::vector<Damaged> out;
    // Each case begins with a fresh standard() section and changes one thing, so a refusal can be
    // traced to that change.
    auto with = [&](const char* what, auto change) {
        Damaged d{what, standard()};
        change(d.section);
        out.push_back(d);
    };
    with("event count above 1024", [](HswSection& s) { s.countOverride = 1025; });
    with("negative event count", [](HswSection& s) { s.countOverride = -5; });
    // One byte either side of 160, the only data size accepted.
    with("data size 159", [](HswSection& s) { s.dataSize = 159; });
    with("data size 161", [](HswSection& s) { s.dataSize = 161; });
    with("text length above 1024", [](HswSection& s) {
        s.events[1].text = std::string(1100, 'x');
    });
    with("text length negative", [](HswSection& s) { s.events[1].textLenOverride = 0x7FFFFFFF; });
    with("type 167", [](HswSection& s) { s.events[0].type = 167; });
    with("type 0", [](HswSection& s) { s.events[0].type = 0; });
    with("person index 768", [](HswSection& s) { s.events[0].personIndex = 768; });
    // 257 events are well within the limit of 1024, so it is the limit on listed events that is
    // exceeded.
    with("more than 256 listed", [](HswSection& s) {
        HswEvent l;
        l.flags = HE_F_LISTED;
        s.events.assign(257, l);
    });
    with("notice count 257", [](HswSection& s) { s.noticeCountOverride = 257; });
    with("ap-event count 257", [](HswSection& s) { s.apCountOverride = 257; });
    with("ap-event count negative", [](HswSection& s) { s.apCountOverride = -1 - 1; });
    (void)person;
    // Cuts are measured against the whole section and so move with it if standard() grows. They
    // range from 3 bytes kept to a single byte missing at the end.
    const size_t whole = hsw_Build(standard()).size();
    for (size_t cut : {size_t(3), size_t(8), size_t(60), whole / 2, whole - 70, whole - 1}) {
        Damaged d{"cut", standard(), cut};
        out.push_back(d);
    }
    return out;
}

TEST_F(HeSaveSection, DamagedSectionsAreRefusedAndThePoolStays)
{
    // A live event with a known value is the witness: after each refusal it must still be the only
    // event, at the same address and under the same serial.
    HeEvent* keep = make(HT_COUNT, spieler, 0, 4711);
    const int32_t serial = keep->serial;
    for (const Damaged& d : damagedSections(town.spieler)) {
        std::vector<uint8_t> bytes = hsw_Build(d.section);
        // The min keeps resize from lengthening a short section, which would pad it with zeros
        // instead of cutting it.
        if (d.cutTo)
            bytes.resize(std::min(bytes.size(), d.cutTo));
        put("bad.dat", bytes);
        // Taking the log empties it, so the line looked for below must come from this case.
        cmt_TakeLog();
        // Only the checking pass runs here, and it has to find the damage by itself.
        EXPECT_EQ(load("bad.dat", true), 0) << d.what << " (" << bytes.size() << " bytes)";
        EXPECT_TRUE(cmt_LogHas("ls_LoadHE")) << d.what << ": a log line";
        EXPECT_EQ(he_CountLive(), 1) << d.what;
        EXPECT_EQ(he_FindSerial(serial), keep) << d.what;
    }
    EXPECT_EQ(keep->value, 4711);
}

// Command 28 with a damaged attachment fails on every machine, with a log line.
TEST_F(HeSaveSection, DamagedCommand28IsRefused)
{
    // One event exists beforehand, so the count must stay at 1; a wrongly accepted command would
    // make it 2.
    make(HT_COUNT);
    HeRequest box = he_Req(HE_MESSAGEBOX, spieler, HE_F_LOCAL | HE_F_LISTED);
    // The two requests differ only in the voice flag, which makes a second string, the voice name,
    // required after the text.
    HeRequest voice = box;
    voice.data[HE_BOX_FLAGS_BYTE] = HE_BOX_VOICE;
    struct Case {
        // An attachment is the packed request followed by its strings, each closed by a zero byte.
        // The explicit lengths control that byte: std::string("Hallo", 6) includes it, while 12
        // bytes of "Hallo\0Stimme" are 5 + 1 + 6 and stop before the last one.
        const char* what;
        const HeRequest* r;
        std::string texts;
        int cut;            // bytes of the attachment kept, -1 all
    } cases[] = {
        {"request cut", &box, std::string("Hallo", 6), 200},
        {"no text at all", &box, "", -1},
        {"text without its zero byte", &box, "Hallo", -1},
        {"voice name without its zero byte", &voice, std::string("Hallo\0Stimme", 12), -1},
        {"voice name missing", &voice, std::string("Hallo", 6), -1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(HE_REQUEST_BYTES);
        he_PackRequest(c.r, bytes.data());
        bytes.insert(bytes.end(), c.texts.begin(), c.texts.end());
        // The cut counts from the start of the request, not from the start of the texts.
        if (c.cut >= 0)
            bytes.resize(size_t(c.cut));
        cm_Command rec = cmt_Record(28);
        rec.slot = 0;
        // The executor reads the attachment from shared state, so it has to be set before the
        // call.
        cm_SetAttachedData(bytes.data(), int(bytes.size()));
        cmt_TakeLog();
        // The handler is called straight from the table, without the queue, and reports failure
        // with a nonzero result.
        EXPECT_NE(cm_ExecTable[28](&rec, cm_StatusEntry(0)), 0) << c.what;
        EXPECT_TRUE(cmt_LogHas("cm_ExCreateHE")) << c.what;
        EXPECT_EQ(he_CountLive(), 1) << c.what;
    }
}

}  // namespace
