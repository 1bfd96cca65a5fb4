// The sound queue and the fanfare's ducking of the music.
#include "sound/game/snd_queue.h"

#include "base/memory.h"
#include "sound/snd_base.h"
#include "sound/snd_frame.h"
#include "sound/game/snd_music.h"

#include <cstring>

namespace {

// Sounds wait in a linked list and are played from its head. snd_UpdateQueue starts the head once
// its delay has passed since the last start or end, keeps it there while it plays, then frees it
// and lets the next delay begin. snd_AddToQueue reserves the handle through sb_MarkSample3D, and
// freeNode undoes that, so a node must leave the list through freeNode.
struct SndQueueNode {
    SbHandle handle;
    uint32_t delay;
    int32_t started;
    SndQueueNode* next;
};

SndQueueNode* s_head = nullptr;
int s_paused = 0;
uint32_t s_lastEvent = 0;  // sound clock of the last start or end
bool s_ducked = false;

bool nameHas(SbHandle h, const char* part)
{
    const char* name = sb_GetHandleEntryName(h);
    return name && std::strstr(name, part);
}

void freeNode(SndQueueNode* n)
{
    sb_MarkSample3D(n->handle, 0);
    m_free(n);
}

void restoreMusic()
{
    snd_SetMusicVolume(1.0f, 2000);
    s_ducked = false;
}

}  // namespace

int snd_AddToQueue(SbHandle handle, uint32_t delay)
{
    if (!handle)
        return 0;
    auto* n = static_cast<SndQueueNode*>(m_alloc_debug(sizeof(SndQueueNode), "f3snd: snd_AddToQueue"));
    if (!n)
        return 0;
    sb_MarkSample3D(handle, 1);
    n->handle = handle;
    n->delay = delay;
    n->started = 0;
    n->next = nullptr;
    SndQueueNode** link = &s_head;
    while (*link)
        link = &(*link)->next;
    *link = n;
    return 1;
}

void snd_UpdateQueue()
{
    if (s_paused || !s_head)
        return;
    const uint32_t now = snd_Now();
    SndQueueNode* head = s_head;
    if (!head->started) {
        // The delay must be exceeded: with 500 ms after an event at 1000 the sound starts at 1501
        // at the earliest.
        if (head->delay >= now - s_lastEvent)
            return;
        if (sb_GetHandleEntryName(head->handle)) {
            if (nameHas(head->handle, "Fanfare") && !s_ducked) {
                snd_SetMusicVolume(0.0f, 2000);
                s_ducked = true;
            }
            sb_PlaySampleHandle(head->handle, 0, 0);
        }
        // Set even when the handle had no entry name and nothing was played, so the head moves on
        // to the end check.
        head->started = 1;
        s_lastEvent = now;
        return;
    }
    if (sb_IsSamplePlaying(head->handle))
        return;
    s_head = head->next;
    freeNode(head);
    s_lastEvent = now;
    // A left click waiting next is dropped unplayed; it only marks where the music comes back.
    if (s_head && s_ducked && nameHas(s_head->handle, "MausclickLinks")) {
        SndQueueNode* click = s_head;
        s_head = click->next;
        freeNode(click);
        restoreMusic();
    }
}

void snd_ClearQueue()
{
    // Must come before the nodes go, since no queued click is left to end the ducking.
    if (s_ducked)
        restoreMusic();
    while (s_head) {
        SndQueueNode* n = s_head;
        s_head = n->next;
        freeNode(n);
    }
}

void snd_RemoveFromQueue(SbHandle handle)
{
    for (SndQueueNode** link = &s_head; *link; link = &(*link)->next) {
        if ((*link)->handle == handle) {
            SndQueueNode* n = *link;
            *link = n->next;
            freeNode(n);
            return;
        }
    }
}

void snd_PauseQueue(int flag) { s_paused = flag; }

bool snd_QueueHeadStarted() { return s_head && s_head->started; }

int snd_QueueLength()
{
    int n = 0;
    for (SndQueueNode* q = s_head; q; q = q->next)
        ++n;
    return n;
}

bool snd_MusicDucked() { return s_ducked; }
