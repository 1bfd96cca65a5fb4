// The town's atmosphere: rain loops by intensity and the listener's height, drips and gusts
// (snd_Weather), animals and insects outdoors by season, the market murmur and the ambient
// loops of workshops, the inn and the scriptorium (snd_Ambience; both in sound/snd_frame.h).
#pragma once

#include "sound/sb_library.h"

struct D3sndSource;
struct hTrack;

// The rain loops and the drip, by index.
enum : int {
    SND_RAIN_LEICHT_NAH = 0,
    SND_RAIN_LEICHT_FERN,
    SND_RAIN_MITTEL_NAH,
    SND_RAIN_MITTEL_FERN,
    SND_RAIN_STARK_NAH,
    SND_RAIN_STARK_FERN,
    SND_RAIN_TROPFEN,
    SND_RAIN_HANDLES
};

// The rain bank "natur\regen.sbf", held from the session's start to its end.
SbBank* snd_LoadRainBank();
void snd_FreeRainBank();

// Outdoor and location sounds allowed (while the town view runs).
void snd_SetAmbientActive(int on);

// The murmur of the market place as a positional source on the market-place object.
void snd_MarketAmbience();
void snd_StopMarketAmbience();

// What the steps hold (null when none).
SbHandle snd_RainHandle(int which);
SbHandle snd_CricketHandle(int permanent);
D3sndSource* snd_MarketSource();
hTrack* snd_AmbientTrack();
// Stops and forgets every rain, cricket and ambient sound and the season seen.
void snd_ResetAmbience();
