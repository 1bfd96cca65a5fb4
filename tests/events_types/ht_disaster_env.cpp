/*
 * Builds the disaster scene on top of the HtEnv town by replacing the text table and the engine
 * hooks with small recorders. SetUp saves the global texts, clears the recorders and installs the
 * hooks; TearDown undoes this before the town itself goes. Positions live in one map keyed by
 * handle, which the placing methods fill and the position hooks read. Tests drive the scene with
 * put() and minutes(), both of which work through commands, and then read the event pool or the
 * recorded vectors.
 */
#include "tests/events_types/ht_disaster_env.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "base/texts.h"
#include "events/hooks/ai_event_hooks.h"
#include "events/hooks/cut_event_hooks.h"
#include "events/hooks/evt_event_hooks.h"
#include "events/hooks/opt_event_hooks.h"
#include "events/hooks/snd_event_hooks.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "world/cm_events.h"
#include "world/gm_records.h"
#include "world/gm_time.h"
#include "world/hooks/ch_model_hooks.h"
#include "world/hooks/d3_model_hooks.h"

// Static because the hook lambdas capture nothing and can reach only static data. They outlive a
// test, so SetUp has to empty them.
std::vector<std::string> DisasterEnv::voices;
std::vector<std::string> DisasterEnv::scripts;
std::vector<std::string> DisasterEnv::stopped;
std::vector<int> DisasterEnv::weatherHours;
std::vector<int> DisasterEnv::walking;

namespace {

// Buildings and figures share this map. Their handles start at 1000 and 2000, so they stay apart
// as long as building indexes are below 1000.
std::map<uint32_t, std::pair<float, float>> g_pos;
const char* g_saved[TXT_MAX_TEXTS];
// Owns the characters that txt_Text points to, so it must stay unchanged while those pointers are
// in the table.
std::vector<std::string> g_texts;
int g_savedReady = 0, g_savedCount = 0;
// Ids not listed here keep whatever entry the text table already had.
const int kTextIds[] = {4427, 5680, 5681, 5682, 6762, 7086, 7087, 7088, 7252, 7253, 7254, 16714, 16715, 17111};

bool worldPosition(uint32_t node, float out[3])
{
    auto it = g_pos.find(node);
    // A node that was never placed has no position: the answer is false and out stays untouched.
    if (it == g_pos.end())
        return false;
    out[0] = it->second.first;
    out[1] = 0;
    out[2] = it->second.second;
    return true;
}

}  // namespace

void DisasterEnv::SetUp()
{
    // Has to come first: it resets sv_HeTypesHooks, which would wipe out the weather recorder set
    // below.
    HtEnv::SetUp();
    voices.clear();
    scripts.clear();
    stopped.clear();
    weatherHours.clear();
    walking.clear();
    g_pos.clear();
    // Saved before texts() overwrites entries; afterwards the copy would hold pointers into
    // g_texts.
    std::memcpy(g_saved, txt_Text, sizeof g_saved);
    g_savedReady = txt_Ready;
    g_savedCount = txt_Count;
    texts();
    snd_EventHooks = SndEventHooks{};
    snd_EventHooks.playVoice = [](int, const char* name, int, uint32_t) { voices.push_back(name); };
    evt_EventHooks = EvtEventHooks{};
    evt_EventHooks.load = [](const char*, const char* tag) {
        scripts.push_back(tag);
        // The handle is the tag's position counted from 1, so the first script loaded gets 1. find
        // and stop use the same numbering.
        return int32_t(scripts.size());
    };
    evt_EventHooks.run = [](int32_t, const int32_t*, int) { return 1; };
    evt_EventHooks.find = [](const char* tag) {
        // Stopped scripts stay in the list and are still found; of equal tags the earliest wins.
        auto it = std::find(scripts.begin(), scripts.end(), tag);
        return it == scripts.end() ? int32_t(-1) : int32_t(it - scripts.begin() + 1);
    };
    // Needs a handle given out since scripts was last cleared, as it is turned straight into an
    // index.
    evt_EventHooks.stop = [](int32_t s) { stopped.push_back(scripts[size_t(s - 1)]); };
    sv_HeTypesHooks.setWeatherHour = [](int hour, int32_t, int32_t) { weatherHours.push_back(hour); };
    d3_ModelHooks.worldPosition = worldPosition;
    ch_ModelHooks.position = worldPosition;
    ch_ModelHooks.runningAction = [](uint32_t figure) {
        // Reverses the handle made by placeFigure: 2003 is person 3.
        const int person = int(figure) - 2000;
        return std::find(walking.begin(), walking.end(), person) != walking.end() ? int(CH_ACT_WALK) : -1;
    };
    opt_EventHooks = OptEventHooks{};
    ai_EventHooks = AiEventHooks{};
    // Left empty, so a request for a cutscene is refused, which the death tests rely on.
    cut_EventHooks = CutEventHooks{};
}

void DisasterEnv::TearDown()
{
    std::memcpy(txt_Text, g_saved, sizeof g_saved);
    txt_Ready = g_savedReady;
    txt_Count = g_savedCount;
    snd_EventHooks = SndEventHooks{};
    evt_EventHooks = EvtEventHooks{};
    d3_ModelHooks.worldPosition = nullptr;
    ch_ModelHooks.position = nullptr;
    ch_ModelHooks.runningAction = nullptr;
    opt_EventHooks = OptEventHooks{};
    ai_EventHooks = AiEventHooks{};
    cut_EventHooks = CutEventHooks{};
    // Last, because it tears down the model; it also resets the weather hook.
    HtEnv::TearDown();
}

void DisasterEnv::texts()
{
    g_texts.clear();
    for (int id : kTextIds) {
        char t[64];
        std::snprintf(t, sizeof t, "T%d", id);
        g_texts.push_back(t);
    }
    // A second loop, because push_back may move the strings and leave earlier c_str() pointers
    // dangling.
    for (size_t i = 0; i < g_texts.size(); ++i)
        txt_Text[kTextIds[i]] = g_texts[i].c_str();
    txt_Ready = 1;
    // Above the highest id used, 17111. A larger count is kept.
    if (txt_Count < 17200)
        txt_Count = 17200;
}

void DisasterEnv::placeBuilding(GebaeudeInst* g, float x, float z)
{
    // g must point into lpGebaeudeINST, since its distance from the start is the index: entry 4
    // gets handle 1004. Placing it again moves it under the same handle.
    const int index = int(g - lpGebaeudeINST);
    g->hNode = uint32_t(1000 + index);
    g_pos[uint32_t(g->hNode)] = {x, z};
}

void DisasterEnv::placeFigure(uint16_t person, float x, float z)
{
    SpielerTab[person].hFigur = uint32_t(2000 + person);
    g_pos[SpielerTab[person].hFigur] = {x, z};
}

void DisasterEnv::put(const HeRequest& r)
{
    uint8_t wire[HE_REQUEST_BYTES];
    he_PackRequest(&r, wire);
    // A failed assertion leaves only this method; the calling test runs on.
    ASSERT_NE(cm_RequestCreateHE(wire), -1);
    step();
}

void DisasterEnv::minutes(int n)
{
    for (int i = 0; i < n; ++i) {
        GameTime now = Jetzt;
        gm_AddTime(&now, 0, 1, 0);
        // The clock is set by command and not written here. Stepping after each minute lets events
        // fall due at their own time instead of all after one jump.
        cmt_Run(lks_SetTime(now.tag, now.stunde, now.minute));
        step();
    }
}

HeEvent* DisasterEnv::first(int type)
{
    // The lowest slot wins. The pointer holds only while the event lives, so look it up again
    // after minutes().
    for (int s = 0; s < HE_POOL; ++s)
        if (const HeEvent* e = he_Slot(s); e && e->type == type)
            return const_cast<HeEvent*>(e);
    return nullptr;
}

std::string DisasterEnv::boxText(int n)
{
    int k = 0;
    for (int s = 0; s < HE_POOL; ++s)
        if (const HeEvent* e = he_Slot(s); e && e->type == HE_MESSAGEBOX && k++ == n)
            return e->text ? e->text : "";
    return "";
}

int DisasterEnv::boxes()
{
    return count(HE_MESSAGEBOX);
}
