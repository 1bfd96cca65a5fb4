// Voices and worker comments: voice samples chosen by speaker (male and female variants,
// numbered variations) from the language's banks, the comment banks of the building the
// player is in, and the comments of clicked and ordered workers and of shopkeepers.
#pragma once

#include "sound/sb_library.h"

#include <cstdint>

struct GebaeudeInst;
struct Spieler;

// Speakers: 0..767 a person table index; -1 "_W2", -2 "_W1", -3 "_M3", -4 "_M2", -5 "_M1",
// -6 "_HS", -7 the base name as it stands, -8 no suffix.
enum : int { SND_SPEAKER_PLAIN = -7, SND_SPEAKER_NONE = -8 };

// The building banks.
enum : int { SND_BANK_COMMAND = 0, SND_BANK_CLICK = 1, SND_BANK_NOISE = 2, SND_BANK_GREETING = 3, SND_BANKS = 4 };

// A handle for a voice sample, not started; null with the sfx setting off or no match.
// A negative variation takes none; a bank of null looks in every bank.
SbHandle snd_GetVoiceHandle(int speaker, SbBank* bank, const char* base, int variation);
// Starts a voice at the speech volume; null while a queued sound has the floor.
SbHandle snd_PlayVoice(int speaker, SbBank* bank, const char* base, int variation);
// Queues a voice at the speech volume behind the queued sounds.
SbHandle snd_PlayVoiceQueued(int speaker, SbBank* bank, const char* base, int variation, uint32_t delay);
// The fixed speaker of a voice by identifier and sex: -2/-1 for women, -5..-3 for men.
int snd_VoiceCode(int32_t identifier, int sex);

// "sprache_<language>\<name>" through sb_LoadSampleBank; null when it cannot be loaded.
SbBank* snd_LoadLanguageBank(const char* name, int preload);
// The comment banks for the kind of a building's prototype (the ones loaded before are
// freed first); snd_FreeBanks unloads them.
void snd_LoadBanks(const GebaeudeInst* building);
void snd_FreeBanks();
SbBank* snd_BuildingBank(int which);

// The comment of a clicked worker; of the first selected person; of the selected persons
// given an order; of a shopkeeper greeting the player (the shop script's callback). Each
// returns the voice started, or null.
SbHandle snd_WorkerClick(const Spieler* person);
SbHandle snd_SelectedWorkerComment();
SbHandle snd_WorkerCommand();
SbHandle snd_GreetingComment(int32_t context);
