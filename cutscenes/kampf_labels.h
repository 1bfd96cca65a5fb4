// The damage labels of fights and duels: 16 small numbers that rise over the struck
// person's head and vanish.
#pragma once
#include <cstdint>

struct Spieler;

enum : int { KAMPF_LABELS = 16 };
enum : int { KAMPF_LABEL_NEUTRAL = 0, KAMPF_LABEL_ATTACKER = 1, KAMPF_LABEL_DEFENDER = 2 };

struct SchadensZahl {
    float rise;                 // pixels, counting down
    int32_t value;              // per cent of the full-grown maximum life; 0 free
    int32_t text;               // 2D text object, -1 none
    const Spieler* fighter;     // the person record whose character it follows
    int32_t colour;
};

extern SchadensZahl kampf_SchadensZahlen[KAMPF_LABELS];

void kampf_AddSchadensZahl(const Spieler* fighter, int32_t damage, int colour);
void kampf_DrawSchadensZahlen();
// Deletes every label's text and frees the slots (a fight's or a duel's end).
void kampf_FreeSchadensZahlen();
// Frees the slots without deleting texts (any cutscene's start).
void kampf_ResetSchadensZahlen();

// The screen rectangle (x0, y0, x1, y1) of a person's character; false when it is not
// on the screen. The character's body by default.
extern bool (*kampf_LabelScreenRect)(const Spieler* fighter, int32_t rect[4]);
