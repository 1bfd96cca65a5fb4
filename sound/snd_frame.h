// The sound steps of a frame: weather and location ambience, the sound
// queue and the music scheduler. Built with the sound Parts; until then they
// do nothing.
#pragma once

void snd_Weather();
void snd_Ambience();
void snd_UpdateQueue();
void snd_MusicUpdate();
