// Scene events: registration, names, and the lists of scene files.
#include <cstring>
#include <string>
#include <vector>

#include "base/records.h"
#include "base/vfs.h"
#include "tests/d3frame/frame_fixture.h"
#include "units/d3/d3_events.h"

namespace {

class FrameEvents : public FrameTest {
protected:
    bool withDevice() const override { return false; }
};

// Global, so it outlives a test; clear it before firing events whose record is to be compared.
std::vector<std::string> fired;
// Returns 7 to stand apart from the 0 of an event without an entry and the 1 of the default
// handler.
int handler(void*, int id, const char* text, int zero)
{
    fired.push_back(std::to_string(id) + ":" + text + ":" + std::to_string(zero));
    return 7;
}
std::vector<std::string> asked;
// Hands out the same handler for every pair, even for id 0, and logs the order in which the reader
// asks.
D3EventHandler provide(void*, int id, const char* text)
{
    asked.push_back(std::to_string(id) + ":" + text);
    return handler;
}

TEST_F(FrameEvents, NamesAndIdentifiers)
{
    struct Case {
        const char* name;
        int id;
    } cases[] = {{"NONE", 0}, {"TEST", 1}, {"zoom_in_object", 2}, {"ZOOM_OUT_OBJECT", 3}, {"scene_enter", 4},
                 {"Scene_Exit", 5}, {"SCENE_SUPERVISOR", 6}, {"SCENE", 0}, {"", 0}};
    // Case is ignored but the whole name must match: "SCENE" alone gives 0, the same id as NONE
    // and as an unknown name.
    for (const Case& c : cases) EXPECT_EQ(d3e_EventFromName(c.name), c.id) << c.name;
    EXPECT_STREQ(d3e_EventName(1), "TEST");
    EXPECT_STREQ(d3e_EventName(4), "SCENE_ENTER");
    EXPECT_STREQ(d3e_EventName(7), "NONE");
    EXPECT_STREQ(d3e_EventName(-1), "NONE");
}

TEST_F(FrameEvents, ANullHandlerForTheLastEntryFreesTheTable)
{
    D3SceneObject* o = d3_SpawnObject(D3_MESH, "door");
    EXPECT_EQ(d3e_RegisterEvent(nullptr, 2, handler, "x"), 0);
    // Registering for NONE counts as success although nothing is stored; only the null object
    // above is refused with 0.
    EXPECT_EQ(d3e_RegisterEvent(o, 0, handler, "none"), 1);
    EXPECT_EQ(o->events, nullptr) << "NONE never makes a table";
    EXPECT_EQ(d3e_RegisterEvent(o, 2, handler, "zoom"), 1);
    EXPECT_EQ(d3e_RegisterEvent(o, 3, handler, "out"), 1);
    ASSERT_NE(o->events, nullptr);
    EXPECT_EQ(d3e_RegisterEvent(o, 2, nullptr, ""), 1);
    EXPECT_NE(o->events, nullptr) << "one entry is still set";
    EXPECT_EQ(d3e_RegisterEvent(o, 3, nullptr, ""), 1);
    EXPECT_EQ(o->events, nullptr);
    EXPECT_EQ(d3e_RegisterEvent(o, 3, nullptr, ""), 1) << "clearing without a table";
    EXPECT_EQ(d3e_RegisterEvent(o, 5, handler, "again"), 1);
    ASSERT_NE(o->events, nullptr);
    fired.clear();
    EXPECT_EQ(d3e_FireEvent(o->events, o, 5), 7);
    // Entry 4 was not set, so firing it returns 0 and adds nothing to the record, which therefore
    // holds one line.
    EXPECT_EQ(d3e_FireEvent(o->events, o, 4), 0);
    EXPECT_EQ(fired, std::vector<std::string>{"5:again:0"});
    // A long text is cut to 127 characters.
    std::string longText(300, 'a');
    // Scene events live in a table on d3_Universe. This test leaves that table to d3_Exit, and the
    // block count in TearDown would show it if it stayed behind.
    d3e_RegisterSceneEvent(d3_Universe, 4, handler, longText.c_str());
    ASSERT_NE(d3_Universe->events, nullptr);
    EXPECT_EQ(std::strlen(d3_Universe->events->entries[4].text), 127u);
    d3_DisposeObject(o);
}

TEST_F(FrameEvents, ListsRoundTripThroughTheProvider)
{
    D3SceneObject* o = d3_SpawnObject(D3_MESH, "door");
    // Registered as 6 and then 2, but the provider is later asked for 2 first: the list is written
    // in id order.
    d3e_RegisterEvent(o, 6, handler, "watch.esc");
    d3e_RegisterEvent(o, 2, handler, "zoom.esc");
    // The memory file works on this buffer, which must outlive both openings because the second
    // one reads what the first one wrote.
    std::vector<char> buffer(1024);
    VfsFile* f = vfs_MemOpen(buffer.data(), buffer.size(), "wbn");
    ASSERT_NE(f, nullptr);
    d3e_WriteEvents(f, o->events);
    // A null table still writes a list, an empty one, so the reader needs a matching call for it.
    d3e_WriteEvents(f, nullptr);
    // An unknown name is read and ignored.
    bio_WriteInt(f, 2);
    bio_WriteString(f, "NO_SUCH_EVENT");
    bio_WriteString(f, "lost.esc");
    bio_WriteString(f, "scene_enter");
    bio_WriteString(f, "enter.esc");
    // Pairs for no object are read all the same.
    d3e_WriteEvents(f, o->events);
    bio_WriteInt(f, 99);
    vfs_fclose(f);

    f = vfs_MemOpen(buffer.data(), buffer.size(), "rbn");
    ASSERT_NE(f, nullptr);
    D3SceneObject* copy = d3_SpawnObject(D3_MESH, "copy");
    asked.clear();
    d3e_SetHandlerProvider(provide);
    // The reads must follow the writes list by list. One value too many or too few would shift the
    // position and the marker would not come out as 99.
    d3e_ReadObjectEvents(f, copy);
    d3e_ReadObjectEvents(f, copy);
    d3e_ReadSceneEvents(f);
    d3e_ReadObjectEvents(f, nullptr);
    int32_t marker = 0;
    bio_ReadInt(f, &marker);
    vfs_fclose(f);
    // The provider is global. Resetting it gives the last part of this test the default handler
    // and keeps later tests free of this one.
    d3e_SetHandlerProvider(nullptr);
    EXPECT_EQ(marker, 99);
    // An unknown name is still offered to the provider, as id 0, while the two pairs read for no
    // object are not offered at all: four questions, not six.
    EXPECT_EQ(asked, (std::vector<std::string>{"2:zoom.esc", "6:watch.esc", "0:lost.esc", "4:enter.esc"}));
    ASSERT_NE(copy->events, nullptr);
    EXPECT_STREQ(copy->events->entries[2].text, "zoom.esc");
    EXPECT_STREQ(copy->events->entries[6].text, "watch.esc");
    ASSERT_NE(d3_Universe->events, nullptr);
    EXPECT_EQ(d3_Universe->events->entries[4].handler, handler);
    EXPECT_EQ(d3_Universe->events->entries[0].handler, nullptr);
    // Without a provider of the program's the handler does nothing and reports 1.
    D3SceneObject* plain = d3_SpawnObject(D3_MESH, "plain");
    f = vfs_MemOpen(buffer.data(), buffer.size(), "rbn");
    // Only the first list is read this time; the rest of the buffer is left alone.
    d3e_ReadObjectEvents(f, plain);
    vfs_fclose(f);
    ASSERT_NE(plain->events, nullptr);
    EXPECT_EQ(d3e_FireEvent(plain->events, plain, 2), 1);
    for (D3SceneObject* x : {o, copy, plain}) d3_DisposeObject(x);
}

}  // namespace
