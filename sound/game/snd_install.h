// The game sound's install: fills what the model and the game sound itself ask of
// the sample library and the characters.
#pragma once

void snd_InstallGameSound();
