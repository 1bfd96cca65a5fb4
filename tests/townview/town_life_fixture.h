// Helpers of the town life's suites: scripts read from memory, dummies under a node.
#pragma once
#include <cstring>
#include <map>
#include <string>

#include "characters/ch_character.h"
#include "events/core/he_records.h"
#include "script/evt.h"
#include "script/evt_host.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "world/gm_records.h"
#include "world/gm_time.h"

// While alive the interpreter runs and reads every script from the map by the name's
// last part; a name not in it reads as an empty main of three ints when fallback is on.
class MemoryScripts {
public:
    explicit MemoryScripts(bool fallback = true)
    {
        s_files.clear();
        s_fallback = fallback;
        kept_ = evt_GetHost();
        host_ = kept_ ? *kept_ : EvtHost{};
        host_.readScript = read;
        evt_SetHost(&host_);
        evt_Init();
    }
    ~MemoryScripts()
    {
        evt_Close();
        evt_SetHost(kept_);
    }
    static inline std::map<std::string, std::string> s_files;
    static inline bool s_fallback = true;

private:
    static int32_t read(const char* path, char* buf, int32_t max)
    {
        std::string p = path;
        const size_t cut = p.find_last_of("\\/");
        if (cut != std::string::npos)
            p = p.substr(cut + 1);
        auto it = s_files.find(p);
        std::string text = it != s_files.end() ? it->second : "";
        if (it == s_files.end()) {
            if (!s_fallback)
                return -1;
            text = "void main(int x, int y, int z)\n{\n}\n";
        }
        const int32_t n = int32_t(text.size() < size_t(max) ? text.size() : size_t(max));
        std::memcpy(buf, text.data(), size_t(n));
        return n;
    }
    const EvtHost* kept_;
    EvtHost host_;
};

// A dummy group object of the name under the node at (x, y, z) of the node.
inline D3SceneObject* tl_AddDummy(D3SceneObject* node, const char* name, float x, float y, float z)
{
    D3SceneObject* o = d3_SpawnObject(D3_GROUP, name);
    d3_LinkObject(o);
    d3_Reparent(o, node);
    d3_SetPosition3f(o, x, y, z);
    return o;
}

// Person i (a free slot) comes to work in the building: kind 1, alive, with a figure
// standing in it and no script. The figure, null when none could be made.
inline ChCharacter* tl_AddWorker(int i, int32_t id, const GebaeudeInst* workplace)
{
    Spieler& s = SpielerTab[i];
    s.index = uint16_t(i);
    s.id = id;
    s.art = 1;
    s.lebt = 100;
    s.hArbeit = gm_HandleOfGebaeude(workplace);
    ChCharacter* c = ch_Create();
    if (!c)
        return nullptr;
    c->building = workplace->id;
    c->universe = d3_Universe;
    c->scriptId = -1;
    s.hFigur = ch_Handle(c);
    return c;
}

// A request for an event of the type at the building, due now, no participants.
inline HeRequest tl_Request(int type, int32_t personId, const GebaeudeInst* building)
{
    HeRequest r;
    std::memset(&r, 0, sizeof r);
    r.type = uint8_t(type);
    r.personId = personId;
    r.value = building->id;
    r.dueTime = Jetzt;
    for (int32_t& x : r.extra)
        x = -1;
    return r;
}
