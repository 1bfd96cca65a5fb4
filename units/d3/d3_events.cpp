/*
 * Keeps a table of event handlers and texts for each object or universe and carries it through
 * scene files by event name. Registering creates a table on first use and frees it with its last
 * handler, so a null table means no events. Reading a list asks the current provider for each
 * handler, so the program must set its provider before loading a scene. Firing looks up the id and
 * calls the stored handler.
 */
#include "units/d3/d3_events.h"

#include <cstring>
#include <strings.h>

#include "base/memory.h"
#include "base/records.h"
#include "units/d3/d3_engine.h"

namespace {

struct EventName {
    char name[32];
    int32_t id;
};

// Searched in both directions, first match first, so the repeated TEST entry changes neither
// result.
const EventName names[8] = {
    {"NONE", 0}, {"TEST", 1}, {"TEST", 1}, {"ZOOM_IN_OBJECT", 2}, {"ZOOM_OUT_OBJECT", 3},
    {"SCENE_ENTER", 4}, {"SCENE_EXIT", 5}, {"SCENE_SUPERVISOR", 6},
};

int doNothing(void*, int, const char*, int) { return 1; }

D3EventHandler defaultProvider(void*, int, const char*) { return doNothing; }

// Never null, because d3e_SetHandlerProvider puts the default back for a null argument.
D3EventProvider provider = defaultProvider;

// A non-null handler sets or replaces the event; a null one removes it. D3E_NONE succeeds without
// storing anything, and text is cut to 127 characters.
int registerIn(D3EventTable*& table, int id, D3EventHandler handler, const char* text, const char* tag)
{
    if (id == D3E_NONE) return 1;
    if (id < 0 || id >= D3E_EVENTS) return 0;
    if (handler) {
        if (!table) table = static_cast<D3EventTable*>(m_alloc_debug(sizeof(D3EventTable), tag));
        if (!table) return 0;
        D3EventEntry& e = table->entries[id];
        std::strncpy(e.text, text ? text : "", sizeof e.text - 1);
        e.text[sizeof e.text - 1] = 0;
        e.handler = handler;
        return 1;
    }
    if (!table || !table->entries[id].handler) return 1;
    table->entries[id].handler = nullptr;
    // The table goes only when no event has a handler left, and the owner's pointer is cleared
    // with it.
    for (const D3EventEntry& e : table->entries)
        if (e.handler) return 1;
    m_free(table);
    table = nullptr;
    return 1;
}

// Reads one list; calls put for every pair with a known name. 0 when the list ends early.
template <class Put>
int readList(VfsFile* f, Put put)
{
    int32_t count = 0;
    if (bio_ReadInt(f, &count) != 4 || count < 0) return 0;
    for (int32_t i = 0; i < count; i++) {
        char name[32], text[128];
        if (bio_ReadString(f, name) < 0 || bio_ReadString(f, text) < 0) return 0;
        // An unknown name gives id 0, which registerIn accepts without storing, so the rest of the
        // list is still read.
        put(d3e_EventFromName(name), text);
    }
    return 1;
}

}  // namespace

void d3e_FreeTable(D3EventTable* table) { m_free(table); }

int d3e_EventFromName(const char* name)
{
    if (!name) return 0;
    for (const EventName& n : names)
        if (strcasecmp(n.name, name) == 0) return n.id;
    return 0;
}

const char* d3e_EventName(int id)
{
    for (const EventName& n : names)
        if (n.id == id) return n.name;
    return "NONE";
}

int d3e_RegisterEvent(D3SceneObject* object, int id, D3EventHandler handler, const char* text)
{
    if (!object) return 0;
    return registerIn(object->events, id, handler, text, "d3e:RegisterEvent(eventtable)");
}

int d3e_RegisterSceneEvent(D3Universe* universe, int id, D3EventHandler handler, const char* text)
{
    if (!universe) return 0;
    return registerIn(universe->events, id, handler, text, "d3e:RegisterSceneEvent(eventtable)");
}

void d3e_SetHandlerProvider(D3EventProvider p) { provider = p ? p : defaultProvider; }

void d3e_WriteEvents(VfsFile* f, const D3EventTable* table)
{
    int32_t count = 0;
    if (table)
        for (const D3EventEntry& e : table->entries)
            if (e.handler) count++;
    // The count must equal the pairs written below, since readList trusts it; a null table is
    // written as 0.
    bio_WriteInt(f, count);
    if (!table) return;
    for (int id = 0; id < D3E_EVENTS; id++) {
        const D3EventEntry& e = table->entries[id];
        if (!e.handler) continue;
        bio_WriteString(f, d3e_EventName(id));
        bio_WriteString(f, e.text);
    }
}

int d3e_ReadObjectEvents(VfsFile* f, D3SceneObject* object)
{
    return readList(f, [object](int id, const char* text) {
        // With a null object the pairs are still read, which leaves the file just past the list.
        if (object) d3e_RegisterEvent(object, id, provider(object, id, text), text);
    });
}

int d3e_ReadSceneEvents(VfsFile* f)
{
    D3Universe* u = d3_Universe;
    return readList(f, [u](int id, const char* text) { d3e_RegisterSceneEvent(u, id, provider(u, id, text), text); });
}

int d3e_FireEvent(const D3EventTable* table, void* owner, int id)
{
    // Otherwise the result is the handler's own, so 0 can also come from a handler.
    if (!table || id <= 0 || id >= D3E_EVENTS || !table->entries[id].handler) return 0;
    return table->entries[id].handler(owner, id, table->entries[id].text, 0);
}
