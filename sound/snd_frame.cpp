// The settings the game sound's steps read.
#include "sound/snd_frame.h"

#include <cstdio>

namespace {

int s_sfx = 0;
int s_msx = 0;
float s_speech = 1.0f;
float s_frequency = 0.5f;
char s_language[64] = "german";

// Limits v to 0..1: 1.7 gives 1 and -0.2 gives 0. A NaN fails the first comparison and also gives
// 0.
float unit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

}  // namespace

void snd_SetSwitches(int sfxOn, int msxOn)
{
    s_sfx = sfxOn ? 1 : 0;
    s_msx = msxOn ? 1 : 0;
}

int snd_SfxOn() { return s_sfx; }

int snd_MsxOn() { return s_msx; }

void snd_SetSpeechVolume(float volume) { s_speech = unit(volume); }

float snd_SpeechVolume() { return s_speech; }

void snd_SetMusicFrequency(float frequency) { s_frequency = unit(frequency); }

float snd_MusicFrequency() { return s_frequency; }

void snd_SetLanguage(const char* word)
{
    // A null or empty word falls back to the default, and a longer one is cut to 63 characters.
    std::snprintf(s_language, sizeof s_language, "%s", word && *word ? word : "german");
}

// Points at the static buffer, so the text changes with the next snd_SetLanguage.
const char* snd_Language() { return s_language; }
