// The game sound's per-frame steps (weather and location ambience, the sound queue, the
// music scheduler) and the settings they read, set by the spine and the sound options.
#pragma once

void snd_Weather();
void snd_Ambience();
void snd_UpdateQueue();
void snd_MusicUpdate();

// The [Sound] sfx and msx switches as the engine start left them (both off at first).
void snd_SetSwitches(int sfxOn, int msxOn);
int snd_SfxOn();
int snd_MsxOn();
// Speech volume 0..1 (default 1): [Sound] speech_vol / 127.
void snd_SetSpeechVolume(float volume);
float snd_SpeechVolume();
// Music frequency 0..1 (default 0.5): [Sound] msx_freq x 0.25; 0 means no music.
void snd_SetMusicFrequency(float frequency);
float snd_MusicFrequency();
// The folder word of the voice banks (default "german"): [General] Language.
void snd_SetLanguage(const char* word);
const char* snd_Language();
