// The music of a player's turn: seasonal outdoor tracks and tracks of the building the
// player is in, pauses by the music frequency, the odd interruption on a change of place,
// and the special passages of cutscenes and combat. snd_MusicUpdate (sound/snd_frame.h)
// steps it once per frame.
#pragma once

#include <cstdint>

struct hTrack;

constexpr int SND_OUTDOOR_KIND = 9876;
constexpr int SND_MUSIC_SLOTS = 26;  // the last one, without kinds, ends the table

struct MusicSlot {
    int16_t kinds[4];  // building kinds, 0-terminated; SND_OUTDOOR_KIND outdoors
    char name[256];    // the track the slot plays; empty: choose one
    int16_t weight;
    uint8_t active;
};

struct LocationMusicRow {
    int16_t kind;
    int16_t room;    // 0 any, else the prototype of the current room
    int8_t season;   // -1 any
    const char* tracks[6];
};

// Start music for the current building (else site) / outdoors.
void snd_StartLocationTrack();
void snd_StartOutdoorTrack();
// The first active slot; the first slot holding a kind; -1 when none.
int snd_ActiveSlot();
int snd_SlotForKind(int kind);
const MusicSlot* snd_GetMusicSlot(int index);
const LocationMusicRow* snd_LocationMusicRows(int* count);

// Special music: the named track (or, without a name, the music faded to 0.4) while the
// ambience is held off; ending it restores the ambience and fades back up unless the
// special track is still the current one.
void snd_BeginSpecialMusic(const char* track);
void snd_ChangeSpecialMusic(const char* track);
void snd_EndSpecialMusic();
// The music output's fade (msx_SetFade) while a track is current; a fade back to 1 always.
void snd_SetMusicVolume(float factor, uint32_t time);

// The track the scheduler holds (null none), the special track, the last ended name.
hTrack* snd_CurrentTrack();
hTrack* snd_SpecialTrack();
const char* snd_LastEndedTrack();
// Start and length of the running pause in ms (0, 0 none).
void snd_MusicPause(uint32_t* start, uint32_t* length);
// Forgets the scheduler's state and gives every slot its start values (start of a run).
void snd_ResetMusic();
