// The sound queue: sounds played one after another, each at the earliest its delay after
// the previous one ended; a queued fanfare ducks the music until a queued left click or a
// clear. Stepped once per frame by snd_UpdateQueue (sound/snd_frame.h).
#pragma once

#include "sound/sb_library.h"

#include <cstdint>

// Reserves the handle and appends it; 0 for a null handle or no memory, else 1.
int snd_AddToQueue(SbHandle handle, uint32_t delay);
// Frees every node and releases the reservations (playing sounds go on); a ducked music
// is faded back up.
void snd_ClearQueue();
// Removes the first node of the handle and releases its reservation.
void snd_RemoveFromQueue(SbHandle handle);
// While set, the queue step does nothing.
void snd_PauseQueue(int flag);

// The head of the queue has been started (a queued sound has the floor).
bool snd_QueueHeadStarted();
int snd_QueueLength();
// The music was faded down for a queued fanfare.
bool snd_MusicDucked();
