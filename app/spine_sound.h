// What the game sound and the message boxes ask of the program: the town view's
// place for the music and ambience, and the samples and voices of the boxes.
#pragma once

void main_InstallSoundHooks();
