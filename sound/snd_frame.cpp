#include "sound/snd_frame.h"

void snd_Weather() {}
void snd_Ambience() {}
void snd_UpdateQueue() {}
void snd_MusicUpdate() {}
