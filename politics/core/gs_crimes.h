// Deeds tested against the law, the limitation of crimes, trials and their
// punishments, and the titles wealth brings. The executors (limitation step, trial
// tie and release) run on every machine; the deed test, the passes and the
// punishments run on one machine and send commands.
#pragma once
#include <cstddef>
#include <cstdint>

struct Spieler;
struct Straftat;

enum : int {
    GS_VJ_DELETED = 0,
    GS_VJ_KEPT = 1,
    GS_VJ_COUNTING = 2,
    GS_VJ_UNKNOWN = 3,
};

// Whether an act of value v is a crime under operator op with law value L.
bool gs_TestGesetz(int op, int32_t lawValue, int32_t act);
// The chance 0.0..0.75 that the perpetrator's deed is overlooked.
float gs_GetUnentdecktChance(const Spieler* perpetrator);
// The crime command's slot, -1 when no crime is recorded.
int gs_CommitStraftat(int law, int32_t act, int32_t perpetratorId, int32_t victimId, int32_t thingId);
// Limitation step of a crime (codes GS_VJ_*).
int gs_ExecVerjaehrung(int32_t crimeId, int32_t force);
// The limitation pass of the round end.
void gs_CheckVerjaehrung();
// How many commands the pass sends between waits for the last of them.
enum : int { GS_VJ_BATCH = 32 };
// The wait of the pass: one step of the command layer while its last command is
// pending (0 ends the wait), then the pause. Tests replace them.
extern int (*gs_VerjaehrungWait)();
extern void (*gs_VerjaehrungPause)();

// Trials: tie (flag 1) the accuser's evidenced open crimes of the accused to the
// trial state, or release (flag 0) every crime of that state. The number changed.
int gs_ExecSetProzess(int32_t accuserId, int32_t accusedId, int32_t state, int32_t flag);
// Record indices of the trial's crimes in record order, at most 32.
int gs_GetStraftatenOfProzess(int32_t state, int indices[32]);
// The text identifier of a charge (count: crimes of the law in the trial).
int gs_AnklageText(int law, int count);

// Punishments 0..9: 0 allowed, -4 not applicable, -3 above 9, -1 without a person.
int gs_CheckStrafe(const Spieler* person, int n);
// Sends punishment n; nothing when it is not allowed.
void gs_ExecStrafe(const Spieler* person, int n);
// The fine: 3 per cent of the wealth.
int32_t gs_GetGeldstrafe(const Spieler* person);
// The title that punishment 7 leaves.
int gs_TitelNachStrafe(int title);

// Closing crimes with the limitation command (force 1).
int gs_ClearStraftaten(int32_t accusedId, int count, const int32_t* crimeIds);
int gs_CloseOffeneStraftaten(int32_t personId, int count);
// The price of a crime record; false (outputs untouched) on any missing piece.
bool gs_GetStraftatInfo(int32_t crimeId, const Spieler* other, int32_t* price, uint16_t* perpetrator, int* law);

// Titles: the wealth threshold for reaching a title (0 for 10), the round end's check
// of every person and of one.
int32_t gs_TitelSchwelle(int nextTitle);
void gs_CheckTitelVergabe();
void gs_CheckTitel(int personIndex);
