// Persons, extra records and relations.
#include "world/gm_spieler.h"

#include <cstring>

#include "world/hooks/ai_model_hooks.h"
#include "base/random.h"
#include "world/hooks/gv_model_hooks.h"
#include "world/gm_beruf.h"
#include "world/gm_homes.h"
#include "world/gm_hooks.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"

// Persons are created from two parents or as founders, looked up by slot or identifier, and given
// derived dates and child counts. A slot's index field tells whether it is held, and the relation
// matrices use the same slot numbers, while parents and children are stored as identifiers because
// slots are reused. gm_ClearSpieler must run before the first gm_NewSpieler, since zeroed memory
// would look like a table of held slots. Creation, dates and shuffles depend on the order of
// random draws or the game clock, so moving a draw changes the results after it.
Spieler SpielerTab[GM_MAX_SPIELER];
SpielerExtra SpielerExtraTab[GM_MAX_EXTRA];
// Both matrices are indexed by slot in both directions, so [a][b] and [b][a] are separate values.
// A new person in a reused slot needs its row and column rewritten, which randomRelations does.
int8_t SpielerBeziehung[GM_MAX_SPIELER][GM_MAX_SPIELER];
int8_t SpielerBeziehung2[GM_MAX_SPIELER][GM_MAX_SPIELER];
int32_t AnzahlSpieler;
int32_t NpcNummer;
// Number of family records handed out, and so also the index of the next free SpielerExtraTab
// entry.
int32_t AnzahlMenschen;
uint16_t AktSpieler = GM_NO_SPIELER;

namespace {

// Attribute base values and social rank by profession-and-grade code.
const uint8_t kBerufsWerte[95][6] = {
    {0, 0, 0, 0, 0, 0}, // 0
    {42, 42, 105, 63, 42, 1}, // 1
    {42, 42, 126, 84, 42, 1}, // 2
    {42, 42, 147, 105, 42, 2}, // 3
    {42, 42, 168, 126, 42, 2}, // 4
    {42, 42, 189, 147, 42, 3}, // 5
    {42, 42, 210, 168, 42, 4}, // 6
    {105, 42, 42, 42, 63, 1}, // 7
    {126, 42, 42, 42, 84, 1}, // 8
    {147, 42, 42, 42, 105, 2}, // 9
    {168, 42, 42, 42, 126, 2}, // 10
    {189, 42, 42, 42, 147, 3}, // 11
    {210, 42, 42, 42, 168, 4}, // 12
    {42, 63, 42, 42, 105, 1}, // 13
    {42, 84, 42, 42, 126, 1}, // 14
    {42, 105, 42, 42, 147, 2}, // 15
    {42, 126, 42, 42, 168, 2}, // 16
    {42, 147, 42, 42, 189, 3}, // 17
    {42, 168, 42, 42, 210, 4}, // 18
    {105, 63, 42, 42, 42, 1}, // 19
    {126, 84, 42, 42, 42, 1}, // 20
    {147, 105, 42, 42, 42, 2}, // 21
    {168, 126, 42, 42, 42, 2}, // 22
    {189, 147, 42, 42, 42, 3}, // 23
    {210, 168, 42, 42, 42, 4}, // 24
    {105, 42, 42, 63, 42, 1}, // 25
    {126, 42, 42, 84, 42, 1}, // 26
    {147, 42, 42, 105, 42, 2}, // 27
    {168, 42, 42, 126, 42, 2}, // 28
    {189, 42, 42, 147, 42, 3}, // 29
    {210, 42, 42, 168, 42, 4}, // 30
    {168, 42, 126, 42, 42, 2}, // 31
    {189, 42, 147, 42, 42, 3}, // 32
    {210, 42, 168, 42, 42, 4}, // 33
    {63, 105, 42, 42, 42, 1}, // 34
    {84, 126, 42, 42, 42, 1}, // 35
    {105, 147, 42, 42, 42, 2}, // 36
    {126, 168, 42, 42, 42, 2}, // 37
    {147, 189, 42, 42, 42, 3}, // 38
    {168, 210, 42, 42, 42, 4}, // 39
    {42, 42, 63, 105, 42, 1}, // 40
    {42, 42, 84, 126, 42, 1}, // 41
    {42, 42, 105, 147, 42, 2}, // 42
    {42, 42, 126, 168, 42, 2}, // 43
    {42, 42, 147, 189, 42, 3}, // 44
    {42, 42, 168, 210, 42, 4}, // 45
    {63, 105, 42, 42, 42, 1}, // 46
    {84, 126, 42, 42, 42, 1}, // 47
    {105, 147, 42, 42, 42, 2}, // 48
    {126, 168, 42, 42, 42, 2}, // 49
    {147, 189, 42, 42, 42, 3}, // 50
    {168, 210, 42, 42, 42, 4}, // 51
    {42, 42, 63, 105, 42, 1}, // 52
    {42, 42, 84, 126, 42, 1}, // 53
    {42, 42, 105, 147, 42, 2}, // 54
    {42, 42, 126, 168, 42, 2}, // 55
    {42, 42, 147, 189, 42, 3}, // 56
    {42, 42, 168, 210, 42, 4}, // 57
    {63, 105, 42, 42, 42, 1}, // 58
    {84, 126, 42, 42, 42, 1}, // 59
    {105, 147, 42, 42, 42, 2}, // 60
    {126, 168, 42, 42, 42, 2}, // 61
    {147, 189, 42, 42, 42, 3}, // 62
    {168, 210, 42, 42, 42, 4}, // 63
    {63, 105, 42, 42, 42, 1}, // 64
    {84, 126, 42, 42, 42, 1}, // 65
    {105, 147, 42, 42, 42, 2}, // 66
    {126, 168, 42, 42, 42, 2}, // 67
    {147, 189, 42, 42, 42, 3}, // 68
    {168, 210, 42, 42, 42, 4}, // 69
    {42, 105, 63, 42, 42, 1}, // 70
    {42, 126, 84, 42, 42, 1}, // 71
    {42, 147, 105, 42, 42, 2}, // 72
    {42, 168, 126, 42, 42, 2}, // 73
    {42, 189, 147, 42, 42, 3}, // 74
    {42, 210, 168, 42, 42, 4}, // 75
    {63, 42, 105, 42, 42, 1}, // 76
    {84, 42, 126, 42, 42, 1}, // 77
    {105, 42, 147, 42, 42, 2}, // 78
    {126, 42, 168, 42, 42, 2}, // 79
    {147, 42, 189, 42, 42, 3}, // 80
    {168, 42, 210, 42, 42, 4}, // 81
    {63, 63, 63, 63, 63, 1}, // 82
    {63, 105, 42, 42, 42, 1}, // 83
    {84, 126, 42, 42, 42, 1}, // 84
    {105, 147, 42, 42, 42, 2}, // 85
    {126, 168, 42, 42, 42, 2}, // 86
    {147, 189, 42, 42, 42, 3}, // 87
    {168, 210, 42, 42, 42, 4}, // 88
    {63, 105, 42, 42, 42, 1}, // 89
    {84, 126, 42, 42, 42, 1}, // 90
    {105, 147, 42, 42, 42, 2}, // 91
    {126, 168, 42, 42, 42, 2}, // 92
    {147, 189, 42, 42, 42, 3}, // 93
    {168, 210, 42, 42, 42, 4}, // 94
};

// Attribute base values by servant kind.
const uint8_t kJobWerte[35][6] = {
    {0, 0, 0, 0, 0, 0}, // 0
    {63, 21, 84, 42, 105, 0}, // 1
    {105, 63, 21, 84, 42, 0}, // 2
    {42, 105, 63, 21, 84, 0}, // 3
    {84, 42, 105, 63, 21, 0}, // 4
    {21, 84, 42, 105, 63, 0}, // 5
    {63, 21, 84, 42, 105, 0}, // 6
    {105, 63, 21, 84, 42, 0}, // 7
    {42, 105, 63, 21, 84, 0}, // 8
    {84, 42, 105, 63, 21, 0}, // 9
    {21, 84, 42, 105, 63, 0}, // 10
    {63, 21, 84, 42, 105, 0}, // 11
    {105, 63, 21, 84, 42, 0}, // 12
    {42, 105, 63, 21, 84, 0}, // 13
    {84, 42, 105, 63, 21, 0}, // 14
    {21, 84, 42, 105, 63, 0}, // 15
    {63, 21, 84, 42, 105, 0}, // 16
    {105, 63, 21, 84, 42, 0}, // 17
    {42, 105, 63, 21, 84, 0}, // 18
    {84, 42, 105, 63, 21, 0}, // 19
    {21, 84, 42, 105, 63, 0}, // 20
    {63, 21, 84, 42, 105, 0}, // 21
    {105, 63, 21, 84, 42, 0}, // 22
    {42, 105, 63, 21, 84, 0}, // 23
    {84, 42, 105, 63, 21, 0}, // 24
    {21, 84, 42, 105, 63, 0}, // 25
    {63, 21, 84, 42, 105, 0}, // 26
    {105, 63, 21, 84, 42, 0}, // 27
    {42, 105, 63, 21, 84, 0}, // 28
    {84, 42, 105, 63, 21, 0}, // 29
    {21, 84, 42, 105, 63, 0}, // 30
    {63, 21, 84, 42, 105, 0}, // 31
    {105, 63, 21, 84, 42, 0}, // 32
    {42, 105, 63, 21, 84, 0}, // 33
    {84, 42, 105, 63, 21, 0}, // 34
};

// Profile value ranges (minimum, maximum) of the 14 entries by profession line.
const float kProfilBereich[17][14][2] = {
    {{10.0f, 50.0f}, {13.0f, 54.0f}, {16.0f, 58.0f}, {19.0f, 62.0f}, {22.0f, 66.0f}, {25.0f, 70.0f}, {28.0f, 74.0f}, {31.0f, 78.0f}, {34.0f, 82.0f}, {37.0f, 86.0f}, {40.0f, 90.0f}, {43.0f, 94.0f}, {46.0f, 98.0f}, {49.0f, 102.0f}}, // line 0
    {{11.0f, 51.0f}, {14.0f, 55.0f}, {17.0f, 59.0f}, {20.0f, 63.0f}, {23.0f, 67.0f}, {26.0f, 71.0f}, {29.0f, 75.0f}, {32.0f, 79.0f}, {35.0f, 83.0f}, {38.0f, 87.0f}, {41.0f, 91.0f}, {44.0f, 95.0f}, {47.0f, 99.0f}, {50.0f, 103.0f}}, // line 1
    {{12.0f, 52.0f}, {15.0f, 56.0f}, {18.0f, 60.0f}, {21.0f, 64.0f}, {24.0f, 68.0f}, {27.0f, 72.0f}, {30.0f, 76.0f}, {33.0f, 80.0f}, {36.0f, 84.0f}, {39.0f, 88.0f}, {42.0f, 92.0f}, {45.0f, 96.0f}, {48.0f, 100.0f}, {51.0f, 104.0f}}, // line 2
    {{13.0f, 53.0f}, {16.0f, 57.0f}, {19.0f, 61.0f}, {22.0f, 65.0f}, {25.0f, 69.0f}, {28.0f, 73.0f}, {31.0f, 77.0f}, {34.0f, 81.0f}, {37.0f, 85.0f}, {40.0f, 89.0f}, {43.0f, 93.0f}, {46.0f, 97.0f}, {49.0f, 101.0f}, {52.0f, 105.0f}}, // line 3
    {{14.0f, 54.0f}, {17.0f, 58.0f}, {20.0f, 62.0f}, {23.0f, 66.0f}, {26.0f, 70.0f}, {29.0f, 74.0f}, {32.0f, 78.0f}, {35.0f, 82.0f}, {38.0f, 86.0f}, {41.0f, 90.0f}, {44.0f, 94.0f}, {47.0f, 98.0f}, {50.0f, 102.0f}, {53.0f, 106.0f}}, // line 4
    {{15.0f, 55.0f}, {18.0f, 59.0f}, {21.0f, 63.0f}, {24.0f, 67.0f}, {27.0f, 71.0f}, {30.0f, 75.0f}, {33.0f, 79.0f}, {36.0f, 83.0f}, {39.0f, 87.0f}, {42.0f, 91.0f}, {45.0f, 95.0f}, {48.0f, 99.0f}, {51.0f, 103.0f}, {54.0f, 107.0f}}, // line 5
    {{16.0f, 56.0f}, {19.0f, 60.0f}, {22.0f, 64.0f}, {25.0f, 68.0f}, {28.0f, 72.0f}, {31.0f, 76.0f}, {34.0f, 80.0f}, {37.0f, 84.0f}, {40.0f, 88.0f}, {43.0f, 92.0f}, {46.0f, 96.0f}, {49.0f, 100.0f}, {52.0f, 104.0f}, {55.0f, 108.0f}}, // line 6
    {{17.0f, 57.0f}, {20.0f, 61.0f}, {23.0f, 65.0f}, {26.0f, 69.0f}, {29.0f, 73.0f}, {32.0f, 77.0f}, {35.0f, 81.0f}, {38.0f, 85.0f}, {41.0f, 89.0f}, {44.0f, 93.0f}, {47.0f, 97.0f}, {50.0f, 101.0f}, {53.0f, 105.0f}, {56.0f, 109.0f}}, // line 7
    {{18.0f, 58.0f}, {21.0f, 62.0f}, {24.0f, 66.0f}, {27.0f, 70.0f}, {30.0f, 74.0f}, {33.0f, 78.0f}, {36.0f, 82.0f}, {39.0f, 86.0f}, {42.0f, 90.0f}, {45.0f, 94.0f}, {48.0f, 98.0f}, {51.0f, 102.0f}, {54.0f, 106.0f}, {57.0f, 110.0f}}, // line 8
    {{19.0f, 59.0f}, {22.0f, 63.0f}, {25.0f, 67.0f}, {28.0f, 71.0f}, {31.0f, 75.0f}, {34.0f, 79.0f}, {37.0f, 83.0f}, {40.0f, 87.0f}, {43.0f, 91.0f}, {46.0f, 95.0f}, {49.0f, 99.0f}, {52.0f, 103.0f}, {55.0f, 107.0f}, {58.0f, 111.0f}}, // line 9
    {{20.0f, 60.0f}, {23.0f, 64.0f}, {26.0f, 68.0f}, {29.0f, 72.0f}, {32.0f, 76.0f}, {35.0f, 80.0f}, {38.0f, 84.0f}, {41.0f, 88.0f}, {44.0f, 92.0f}, {47.0f, 96.0f}, {50.0f, 100.0f}, {53.0f, 104.0f}, {56.0f, 108.0f}, {59.0f, 112.0f}}, // line 10
    {{21.0f, 61.0f}, {24.0f, 65.0f}, {27.0f, 69.0f}, {30.0f, 73.0f}, {33.0f, 77.0f}, {36.0f, 81.0f}, {39.0f, 85.0f}, {42.0f, 89.0f}, {45.0f, 93.0f}, {48.0f, 97.0f}, {51.0f, 101.0f}, {54.0f, 105.0f}, {57.0f, 109.0f}, {60.0f, 113.0f}}, // line 11
    {{22.0f, 62.0f}, {25.0f, 66.0f}, {28.0f, 70.0f}, {31.0f, 74.0f}, {34.0f, 78.0f}, {37.0f, 82.0f}, {40.0f, 86.0f}, {43.0f, 90.0f}, {46.0f, 94.0f}, {49.0f, 98.0f}, {52.0f, 102.0f}, {55.0f, 106.0f}, {58.0f, 110.0f}, {61.0f, 114.0f}}, // line 12
    {{23.0f, 63.0f}, {26.0f, 67.0f}, {29.0f, 71.0f}, {32.0f, 75.0f}, {35.0f, 79.0f}, {38.0f, 83.0f}, {41.0f, 87.0f}, {44.0f, 91.0f}, {47.0f, 95.0f}, {50.0f, 99.0f}, {53.0f, 103.0f}, {56.0f, 107.0f}, {59.0f, 111.0f}, {62.0f, 115.0f}}, // line 13
    {{24.0f, 64.0f}, {27.0f, 68.0f}, {30.0f, 72.0f}, {33.0f, 76.0f}, {36.0f, 80.0f}, {39.0f, 84.0f}, {42.0f, 88.0f}, {45.0f, 92.0f}, {48.0f, 96.0f}, {51.0f, 100.0f}, {54.0f, 104.0f}, {57.0f, 108.0f}, {60.0f, 112.0f}, {63.0f, 116.0f}}, // line 14
    {{25.0f, 65.0f}, {28.0f, 69.0f}, {31.0f, 73.0f}, {34.0f, 77.0f}, {37.0f, 81.0f}, {40.0f, 85.0f}, {43.0f, 89.0f}, {46.0f, 93.0f}, {49.0f, 97.0f}, {52.0f, 101.0f}, {55.0f, 105.0f}, {58.0f, 109.0f}, {61.0f, 113.0f}, {64.0f, 117.0f}}, // line 15
    {{26.0f, 66.0f}, {29.0f, 70.0f}, {32.0f, 74.0f}, {35.0f, 78.0f}, {38.0f, 82.0f}, {41.0f, 86.0f}, {44.0f, 90.0f}, {47.0f, 94.0f}, {50.0f, 98.0f}, {53.0f, 102.0f}, {56.0f, 106.0f}, {59.0f, 110.0f}, {62.0f, 114.0f}, {65.0f, 118.0f}}, // line 16
};

// Never gives null: a missing hook or a missing text becomes an empty string, so copy15 can read
// the result directly.
const char* nameText(int group, int index)
{
    if (!gm_Hooks.text)
        return "";
    const char* t = gm_Hooks.text(group, index);
    return t ? t : "";
}

// Copies at most 15 characters and leaves the rest zero, so the text is terminated and its unused
// bytes are defined. nameKey relies on that for names shorter than 4 characters.
void copy15(char (&dst)[16], const char* src)
{
    std::memset(dst, 0, sizeof dst);
    for (int i = 0; i < 15 && src[i]; i++)
        dst[i] = src[i];
}

// Fills row and column idx with values from -32 to 31 and clears the second matrix there. The row
// is drawn separately from the column, so two persons need not feel the same about each other.
void randomRelations(int idx)
{
    for (int k = 0; k < GM_MAX_SPIELER; k++) {
        SpielerBeziehung[idx][k] = static_cast<int8_t>(rnd_Int(64) - 32);
        SpielerBeziehung[k][idx] = static_cast<int8_t>(rnd_Int(64) - 32);
        SpielerBeziehung2[idx][k] = 0;
        SpielerBeziehung2[k][idx] = 0;
    }
}

// Entry 13 has its own scale: for r = 0.5 the value is 2.5 * 8 = 20 and its thousandth 0.02. It
// replaces what the general profile loop wrote there, but leaves the third number of the entry
// alone, so it has to run after that loop.
void setProfil13(Spieler* s)
{
    float r = rnd_Float();
    s->profil[13][0] = (r + 2.0f) * 8.0f;
    s->profil[13][1] = s->profil[13][0] * 0.001f;
}

// On a tie the lowest index wins, because only a strictly larger value replaces the best.
int highestAttribut(const Spieler* s)
{
    int best = 0;
    for (int j = 1; j < 5; j++)
        if (s->attribut[j] > s->attribut[best])
            best = j;
    return best;
}

// Replays the decline for the years lived beyond wachstum, so someone created at 40 with wachstum
// 12 gets 28 steps. With endLeben 1000 and verfall 30 the first step gives 0.03 + 970 = 970.03.
// The fields endLeben, verfall and wachstum must be set before the call.
void ageEndLife(Spieler* s)
{
    int n = static_cast<int>(s->alter) - static_cast<int>(s->wachstum);
    if (static_cast<float>(s->alter) <= s->wachstum)
        return;
    for (int i = 0; i < n; i++) {
        s->endLeben = s->verfall / s->endLeben + (s->endLeben - s->verfall);
        // The floor also keeps the division in the next step away from zero. At 1 the formula
        // gives 1 again, so the value stays there.
        if (s->endLeben < 1.0f)
            s->endLeben = 1.0f;
    }
}

// The index must be set after the memset, since 0 is a valid slot number and a zeroed record would
// count as held.
void freeSlot(Spieler* s)
{
    std::memset(s, 0, sizeof *s);
    s->index = GM_NO_SPIELER;
    s->id = -1;
}

// Puts the child's identifier into the first free child slot (or, with reuseDead, one
// that names a held dead person); returns the slot or -1.
int addChild(Spieler* parent, int32_t child, bool reuseDead)
{
    for (int i = 0; i < 5; i++) {
        int32_t c = parent->kinder[i];
        bool frei = c == -1;
        if (!frei && reuseDead) {
            // Only a child whose record is still held and marked dead gives up its place. An
            // identifier that finds no record keeps it.
            Spieler* k = gm_GetSpieler(c);
            frei = k && k->art == GM_KIND_TOT;
        }
        if (frei) {
            parent->kinder[i] = child;
            return i;
        }
    }
    return -1;
}

int figurTyp(int art, int line, int v)
{
    bool grob = line == 11 || line == 12;
    if (art != AI_NPC) {
        if (grob)
            return v < 4 ? 78 : 86;
        return v <= 2 ? 62 : (v <= 5 ? 86 : 78);
    }
    if (grob)
        return v <= 2 ? 88 : (v <= 5 ? 92 : 194);
    return v <= 2 ? 60 : (v <= 5 ? 92 : 88);
}

} // namespace

// Gives null for a number outside the table and for a free slot, so callers can pass GM_NO_SPIELER
// or a remembered slot. A reused slot yields its new holder; use the identifier to follow one
// person.
Spieler* gm_SpielerAt(uint16_t index)
{
    if (index >= GM_MAX_SPIELER || SpielerTab[index].index == GM_NO_SPIELER)
        return nullptr;
    return &SpielerTab[index];
}

// Searches the whole table. Free slots carry id -1 and are skipped by their index, so asking for
// -1, the mark for no parent or child, finds nobody among them.
Spieler* gm_GetSpieler(int32_t id)
{
    for (int i = 0; i < GM_MAX_SPIELER; i++)
        if (SpielerTab[i].index != GM_NO_SPIELER && SpielerTab[i].id == id)
            return &SpielerTab[i];
    return nullptr;
}

// Resets the tables together with their counters. Clearing one without the other would let
// AnzahlMenschen point past or into family records that no longer match.
void gm_ClearSpieler()
{
    for (int i = 0; i < GM_MAX_SPIELER; i++)
        freeSlot(&SpielerTab[i]);
    for (int i = 0; i < GM_MAX_EXTRA; i++) {
        std::memset(&SpielerExtraTab[i], 0, sizeof SpielerExtraTab[i]);
        SpielerExtraTab[i].nummer = 0xFFFF;
    }
    std::memset(SpielerBeziehung, 0, sizeof SpielerBeziehung);
    std::memset(SpielerBeziehung2, 0, sizeof SpielerBeziehung2);
    AnzahlSpieler = 0;
    NpcNummer = 0;
    AnzahlMenschen = 0;
    AktSpieler = GM_NO_SPIELER;
    gm_ResetAngeheuert();
}

// A code outside 0 to 94 reads row 0, which is all zeros. The first five bytes are attribute
// bases, the sixth the rank.
void gm_GetBerufZeile(int code, uint8_t out[6])
{
    std::memcpy(out, kBerufsWerte[(code < 0 || code > 94) ? 0 : code], 6);
}

// A base of 42 or more gains 0 to 10, a smaller positive one 0 to 5, and with no base the value is
// drawn from 21 to 62. So 105 becomes 105 to 115.
int gm_RandomAttributWert(int base)
{
    int v;
    if (base >= 42)
        v = base + rnd_Int(11);
    else if (base >= 1)
        v = base + rnd_Int(6);
    else
        v = 21 + rnd_Int(42);
    return v & 0xFF;
}

// Builds a person in stages and returns the slot, or GM_NO_SPIELER when no slot or no family
// record is left. With both parents found the person inherits from them; otherwise it is made as a
// founder, possibly with a mother. Avatars and kinds 21 and 22 return early and skip the later
// steps. geschlecht 2 means draw at random.
uint16_t gm_NewSpieler(int art, int32_t vater, int32_t mutter, int alter, GebaeudeInst* geb, int beruf,
                       int dienerArt, int geschlecht)
{
    // 1. Slot.
    int idx = -1;
    for (int i = 0; i < GM_MAX_SPIELER && idx < 0; i++)
        if (SpielerTab[i].index == GM_NO_SPIELER)
            idx = i;
    // Dead persons are overwritten only when no slot is free. The count drops here because it is
    // raised again below, so replacing someone leaves it unchanged.
    if (idx < 0) {
        for (int i = 0; i < GM_MAX_SPIELER && idx < 0; i++)
            if (SpielerTab[i].art == GM_KIND_TOT) {
                idx = i;
                AnzahlSpieler--;
            }
    }
    if (idx < 0)
        return GM_NO_SPIELER;

    // 2. Values at creation.
    Spieler* s = &SpielerTab[idx];
    std::memset(s, 0, sizeof *s);
    AnzahlSpieler++;
    // The identifier comes from a running counter and is not tied to the slot, so references to
    // the slot's former holder do not lead to the new person.
    s->id = NaechsteId++;
    s->index = static_cast<uint16_t>(idx);
    s->art = static_cast<uint8_t>(art);
    // Set explicitly because the memset left 0, which could be read as a person's identifier; -1
    // stands for none.
    s->partner = s->vater = s->mutter = -1;
    for (int i = 0; i < 5; i++)
        s->kinder[i] = -1;
    s->gegenueber = -1;
    s->wert536 = 1;
    s->beruf = static_cast<uint8_t>(beruf);
    s->dienerArt = static_cast<uint8_t>(dienerArt);
    s->kopfIcon = -1;
    s->wert524 = -1;
    s->wert484 = 1.0f;
    s->lebt = 100;
    s->alter = static_cast<uint16_t>(alter);
    s->wert400 = 4;
    s->stand = 1;
    gm_SetI32(s, SP_CUTSCENE, -1);
    // Tested while art still holds the avatar kind, which is changed just below. For persons that
    // go on to step 6, stand is set again there.
    if (art == AI_NPC || art == GM_KIND_AVATAR || art == 19) {
        s->wert488 = 1;
        s->stand = 2;
    }

    // 3. A rival made from a free avatar.
    if (art == GM_KIND_AVATAR) {
        // Both the local value and the record change. If no avatar is free, creation goes on as
        // for an ordinary AI_NPC and the later tests on art must see that.
        art = AI_NPC;
        s->art = AI_NPC;
        const GmAvatar* a = gm_Hooks.freierAvatar ? gm_Hooks.freierAvatar() : nullptr;
        if (a) {
            s->wappen = GM_WAPPEN_ERSTES;
            s->avatar = a->id;
            s->beruf = a->beruf;
            s->geschlecht = a->geschlecht;
            s->glaube = a->glaube;
            copy15(s->vorname, a->vorname);
            copy15(s->name, a->name);
            std::memcpy(s->modell, a->modell, sizeof s->modell);
            // Guarantees the terminator, since the raw copy above takes over whatever the avatar's
            // buffer ends with.
            s->modell[sizeof s->modell - 1] = 0;
            std::memcpy(s->attribut, a->attribut, sizeof s->attribut);
            std::memcpy(s->profil, a->profil, sizeof s->profil);
            s->temperament = 0.25f + 0.5f * rnd_Float();
            s->kopfIcon = a->kopfIcon + GM_KOPF_ICON;
            s->endLeben = 1000.0f;
            s->nummer = static_cast<uint16_t>(NpcNummer++);
            s->verfall = 30.0f + 7.0f * rnd_FloatSignedSquare();
            s->wachstum = 12.0f;
            s->startLeben = static_cast<float>(rnd_Int(200) + 230);
            // Taken before ageEndLife, so it keeps the starting 1000 while endLeben is lowered for
            // age.
            s->lebenVerfall = s->endLeben;
            // Four equally likely figures, two of the eight draws each.
            int v = rnd_Int(8);
            s->figurTyp = static_cast<uint8_t>(v <= 1 ? 88 : v <= 3 ? 92 : v <= 5 ? 194 : 60);
            ageEndLife(s);
            return s->index;
        }
    }

    // 4. Historical persons.
    if (art == 21 || art == 22) {
        // The hook receives a record with only the creation values filled in. Home, heredity,
        // names and relations from the later steps are not applied to these kinds.
        if (gv_ModelHooks.initHistorischePerson)
            gv_ModelHooks.initHistorischePerson(art, s);
        return s->index;
    }

    // 5. Home or workplace.
    if (geb && geb->prot) {
        // Kind 1 becomes the home. Kinds 4 to 22 become the workplace, except 10, 15 and 17; with
        // other kinds neither handle is set. A building with prototype 0 is ignored.
        int kat = gm_GebKategorie(geb->prot);
        if (kat == 1)
            s->hWohnung = gm_HandleOfGebaeude(geb);
        else if (kat >= 4 && kat <= 22 && kat != 10 && kat != 15 && kat != 17)
            s->hArbeit = gm_HandleOfGebaeude(geb);
    }

    // 6. Rank, random value, gender, crest.
    s->stand = s->officeType ? 2 : 1;
    if (art < 10 && art != REMOTE_PLAYER && art != RELATIVE_PLAYER)
        s->zufall = static_cast<uint8_t>(rnd_Int(8));
    s->geschlecht = static_cast<uint8_t>(geschlecht == 2 ? rnd_Int(2) : geschlecht);
    // Forces gender 0 for kinds below 4 and kind 11 when either code has rank 0. It comes after
    // the draw, so the random draw for geschlecht 2 is used up in either case.
    if ((art < 4 || art == 11) && (gm_StandOfBerufCode(dienerArt) == 0 || gm_GetBerufsStand(beruf) == 0))
        s->geschlecht = 0;
    s->wappen = GM_WAPPEN_ERSTES;

    // Looked up after the slot was filled. A parent that is given as -1 or can't be found leads to
    // the founder branch.
    Spieler* va = gm_GetSpieler(vater);
    Spieler* mu = gm_GetSpieler(mutter);
    if (va && mu) {
        // 7. Heredity.
        Spieler* dom;
        // The parent who passes on faith, temperament and figure: a player kind first, with the
        // father ahead of the mother, then the higher rank, and the father on equal rank.
        if (gm_IsPlayerKind(va->art))
            dom = va;
        else if (gm_IsPlayerKind(mu->art))
            dom = mu;
        else if (va->stand >= mu->stand)
            dom = va;
        else
            dom = mu;
        s->glaube = dom->glaube;
        s->temperament = dom->temperament;
        s->figurTyp = dom->figurTyp;
        s->stand = 1;
        for (int j = 0; j < 14; j++) {
            // One draw per entry mixes the parents. With r = 0.25, a father's 40 and a mother's 60
            // give 10 + 45 = 55, and the second number becomes 0.055.
            float r = rnd_Float();
            s->profil[j][0] = r * va->profil[j][0] + (1.0f - r) * mu->profil[j][0];
            s->profil[j][1] = s->profil[j][0] * 0.001f;
            s->profil[j][2] = static_cast<float>(900 + rnd_Int(10));
        }
        setProfil13(s);
        int x = highestAttribut(va);
        int y = highestAttribut(mu);
        // The child gets half of each parent's best attribute at that parent's index, and half of
        // a random mix elsewhere. The mother is tested first, so her value is used when both are
        // best at the same one. A mother's 200 gives 100; with r = 0.25, a father's 40 and a
        // mother's 80 mix to 70 and give 35.
        for (int j = 0; j < 5; j++) {
            if (j == y) {
                s->attribut[j] = static_cast<uint8_t>(mu->attribut[j] / 2);
            } else if (j == x) {
                s->attribut[j] = static_cast<uint8_t>(va->attribut[j] / 2);
            } else {
                float r = rnd_Float();
                float v = (1.0f - r) * mu->attribut[j] + r * va->attribut[j];
                s->attribut[j] = static_cast<uint8_t>(static_cast<int>(v / 2.0f));
            }
        }
        s->vater = va->id;
        s->mutter = mu->id;
        // The slot results are not used: the child keeps vater and mutter even when a parent's
        // five places are taken.
        addChild(va, s->id, true);
        addChild(mu, s->id, true);
        // Name, number and crest follow the mother if she is a player kind, else the father. This
        // differs from dom when both are player kinds.
        Spieler* stamm = gm_IsPlayerKind(mu->art) ? mu : va;
        // Sharing the number means a child of a player kind reaches the same family record through
        // gm_GetSpielerExtra as its parent.
        s->nummer = stamm->nummer;
        s->generation = static_cast<uint8_t>(stamm->generation + 1);
        s->wappen = stamm->wappen;
        std::memcpy(s->name, stamm->name, sizeof s->name);
        s->endLeben = 1000.0f;
        s->wachstum = 12.0f;
        // Weights of 0.6, 0.2 and 0.2 add up to 1, so the child stays in the usual range: with
        // both parents at 30 and a random part of 0 it is 18 + 12 = 30.
        s->verfall = 0.6f * (30.0f + 7.0f * rnd_FloatSignedSquare()) + 0.2f * (va->verfall + mu->verfall);
        s->startLeben = static_cast<float>(rnd_Int(200) + 230);
        s->lebenVerfall = 1000.0f;
        // Must come before the loop over the parents, which replaces four of these values with 96
        // to 127.
        randomRelations(idx);
        Spieler* eltern[2] = {va, mu};
        for (Spieler* e : eltern) {
            // The slot, not the record's index field: the matrix is indexed by slot.
            int ei = static_cast<int>(e - SpielerTab);
            SpielerBeziehung[idx][ei] = static_cast<int8_t>(127 - rnd_Int(32));
            SpielerBeziehung[ei][idx] = static_cast<int8_t>(127 - rnd_Int(32));
        }
    } else {
        // 8. A founder.
        s->beruf = static_cast<uint8_t>(beruf);
        s->dienerArt = static_cast<uint8_t>(dienerArt);
        s->officeType = 0;
        // Selects the row of kProfilBereich, so it has to lie in 0 to 16.
        int line = gm_GetBeruf(beruf);
        s->figurTyp = static_cast<uint8_t>(figurTyp(art, line, rnd_Int(8)));
        for (int j = 0; j < 14; j++) {
            float r = rnd_Float();
            float lo = kProfilBereich[line][j][0], hi = kProfilBereich[line][j][1];
            s->profil[j][0] = lo + r * (hi - lo);
            s->profil[j][1] = s->profil[j][0] * 0.001f;
            s->profil[j][2] = static_cast<float>(900 + rnd_Int(10));
        }
        setProfil13(s);
        randomRelations(idx);
        s->glaube = static_cast<uint8_t>(rnd_Int(2));
        s->temperament = 0.25f + 0.5f * rnd_Float();
        // The servant table applies only when there is a servant kind and no profession. Codes out
        // of range fall to a row of zeros, for which gm_RandomAttributWert draws 21 to 62 instead
        // of building on a base.
        const uint8_t* basis = (dienerArt && !beruf)
                                   ? kJobWerte[(dienerArt > 0 && dienerArt < 35) ? dienerArt : 0]
                                   : kBerufsWerte[(beruf > 0 && beruf <= 94) ? beruf : 0];
        for (int j = 0; j < 5; j++)
            s->attribut[j] = static_cast<uint8_t>(gm_RandomAttributWert(basis[j]));
        // The rank is the sixth column of the profession row, so a servant without a profession
        // gets 0. The two excepted kinds keep the rank from step 6.
        if (art != REMOTE_PLAYER && art != RELATIVE_PLAYER)
            s->stand = kBerufsWerte[(beruf > 0 && beruf <= 94) ? beruf : 0][5];
        s->vater = -1;
        s->generation = 1;
        // Remembered so that the entry in the mother's list can be taken back if creation fails
        // below. Dead children are not replaced here, so writing -1 restores exactly what the slot
        // held.
        int muSlot = -1;
        if (mu) {
            s->mutter = mu->id;
            s->generation = static_cast<uint8_t>(mu->generation + 1);
            muSlot = addChild(mu, s->id, false);
        }
        if (gm_IsPlayerKind(art)) {
            // No family record is left. The mother's entry, the slot and the count are undone
            // before giving up, so no half-made person stays behind; the identifier already drawn
            // is simply skipped.
            if (AnzahlMenschen >= GM_MAX_EXTRA) {
                if (mu && muSlot >= 0)
                    mu->kinder[muSlot] = -1;
                freeSlot(s);
                AnzahlSpieler--;
                return GM_NO_SPIELER;
            }
            // The high bit marks a number that leads to a family record and the low bits hold its
            // index: the third one gets 0x8002 and uses entry 2.
            s->nummer = static_cast<uint16_t>(0x8000 + AnzahlMenschen);
            SpielerExtra& x = SpielerExtraTab[AnzahlMenschen];
            x.nummer = s->nummer;
            x.kameraZoom = -1.0f;
            if (art == PLAYER || art == RELATIVE_PLAYER) {
                // The default also serves when all crests are held.
                s->wappen = GM_WAPPEN_ERSTES;
                for (int w = GM_WAPPEN_ERSTES; w <= GM_WAPPEN_LETZTES; w++) {
                    bool held = false;
                    // The record itself is left out because it already carries the first crest,
                    // which would otherwise look taken.
                    for (int i = 0; i < GM_MAX_SPIELER && !held; i++)
                        held = i != idx && SpielerTab[i].index != GM_NO_SPIELER && SpielerTab[i].wappen == w;
                    if (!held) {
                        s->wappen = w;
                        break;
                    }
                }
            }
            AnzahlMenschen++;
        } else if (art < 10) {
            // Other kinds below 10 are numbered in sequence, without the high bit. The remaining
            // kinds share 0x7FFF, so that number does not identify a person.
            s->nummer = static_cast<uint16_t>(NpcNummer++);
        } else {
            s->nummer = 0x7FFF;
        }
        s->endLeben = 1000.0f;
        s->wachstum = 12.0f;
        s->verfall = 30.0f + 7.0f * rnd_FloatSignedSquare();
        s->startLeben = static_cast<float>(rnd_Int(200) + 230);
        s->lebenVerfall = 1000.0f;
        // Only founders draw a family name; children copied it from a parent above.
        copy15(s->name, nameText(GM_TXT_FAMILIE, rnd_Int(149)));
    }

    // 9. First name.
    if (s->geschlecht != 0)
        copy15(s->vorname, nameText(GM_TXT_VORNAME_W, rnd_Int(112)));
    else
        copy15(s->vorname, nameText(GM_TXT_VORNAME_M, rnd_Int(191)));

    // 10.-12.
    ageEndLife(s);
    // Runs when gender, figure and names are set, so the hook can see them.
    if (gm_Hooks.kopfIcon)
        gm_Hooks.kopfIcon(s);
    else
        s->kopfIcon = GM_KOPF_ICON;
    s->status = 0;
    s->plan[0] = s->plan[1] = s->plan[2] = 0;
    if (ai_ModelHooks.resetMasterState)
        ai_ModelHooks.resetMasterState(s);
    if (art == POLITICIAN_NPC || art == AI_NPC || art == NPC || art == 19) {
        int a = 2 + rnd_Int(3);
        s->attribut[a] = static_cast<uint8_t>(s->attribut[a] + 42);
    }
    return s->index;
}

// Gives 0 for a free slot, which can't be told from a person aged 0.
int gm_GetAlter(uint16_t index)
{
    Spieler* s = gm_SpielerAt(index);
    return s ? s->alter : 0;
}

// Null unless the person is of a player kind and its number has the high bit. The low four bits
// select the entry, so 0x8002 gives entry 2, and the mask allows for no more than 16 family
// records.
SpielerExtra* gm_GetSpielerExtra(const Spieler* s)
{
    if (!s || !gm_IsPlayerKind(s->art) || !(s->nummer & 0x8000))
        return nullptr;
    return &SpielerExtraTab[s->nummer & 15];
}

namespace {

// Mixes the year with the first four bytes of the first name, so a person's dates need no storage
// and come out the same at each call. Changing the name changes them. The memcpy reads the bytes
// without an alignment or type problem.
uint32_t nameKey(const Spieler* s, int16_t jahr)
{
    uint32_t n;
    std::memcpy(&n, s->vorname, 4);
    return static_cast<uint32_t>(static_cast<int32_t>(jahr)) ^ n;
}

} // namespace

// Counts back from today, or from the day of death so that a dead person's birth stays fixed. One
// step of tag is one year of age here, so only the year comes from the clock; month and day come
// from the name key. With key 1000 and birth on day 100, (125 % 13) + (100 % 11) = 9 gives month
// 10, and 31 % 28 + 1 gives day 4. Days end at 28, so they fit each month.
void gm_GetGeburtsdatum(const Spieler* s, Datum* out)
{
    int32_t d = (s->lebt == 0) ? s->todesTag : Jetzt.tag;
    int32_t geburt = d - s->alter;
    GameTime t = Jetzt;
    t.tag = geburt;
    gm_TimeToDate(&t, out);
    uint32_t x = nameKey(s, out->jahr);
    uint32_t sum = (x >> 3) % 13 + static_cast<uint32_t>(geburt % 11);
    out->monat = static_cast<uint8_t>(sum % 12 + 1);
    out->tag = static_cast<uint8_t>((x >> 5) % 28 + 1);
}

// Returns 0 and leaves out untouched while the person lives. Otherwise it works like the birth
// date, but with divisors 7 and 19, so the two dates do not simply repeat each other.
int gm_GetTodesdatum(const Spieler* s, Datum* out)
{
    if (s->lebt != 0)
        return 0;
    GameTime t = Jetzt;
    t.tag = s->todesTag;
    gm_TimeToDate(&t, out);
    uint32_t x = nameKey(s, out->jahr);
    uint32_t sum = (x >> 3) % 7 + static_cast<uint32_t>(s->todesTag % 19);
    out->monat = static_cast<uint8_t>(sum % 12 + 1);
    out->tag = static_cast<uint8_t>((x >> 5) % 28 + 1);
    return 1;
}

// Counts living children whose records are still held; the return value tells whether one of them
// is 12 or older. count may be null when only that answer is wanted.
bool gm_CountKinder(const Spieler* s, int* count)
{
    int n = 0;
    bool older = false;
    for (int32_t c : s->kinder) {
        if (c == -1)
            continue;
        Spieler* k = gm_GetSpieler(c);
        if (!k || k->lebt == 0)
            continue;
        n++;
        if (k->alter > 11)
            older = true;
    }
    if (count)
        *count = n;
    return older;
}

namespace {

// Swaps random pairs, n / 2 plus a quarter of n but at least one: for n = 10 that is 5 + 2 = 7
// swaps. Equal draws do not count and are repeated, so n must be at least 2; with one element the
// loop would not end.
template <typename T> void shuffle(int n, T* v)
{
    int swaps = (n / 4 > 1 ? n / 4 : 1) + n / 2;
    for (int i = 0; i < swaps;) {
        int a = rnd_Int(n);
        int b = rnd_Int(n);
        if (a == b)
            continue;
        T t = v[a];
        v[a] = v[b];
        v[b] = t;
        i++;
    }
}

} // namespace

// Writes 0 to n - 1 and shuffles them. Only the low byte of n counts, so 256 acts as 0. Below 2
// nothing is written, not even bytes[0], and the caller must have set the array itself.
void gm_ShuffleBytes(int n, uint8_t* bytes)
{
    n &= 0xFF;
    if (n < 2)
        return;
    for (int i = 0; i < n; i++)
        bytes[i] = static_cast<uint8_t>(i);
    shuffle(n, bytes);
}

// The same for 32-bit values, with the same byte limit on n and the same untouched array below 2.
void gm_Shuffle(int n, int32_t* values)
{
    n &= 0xFF;
    if (n < 2)
        return;
    for (int i = 0; i < n; i++)
        values[i] = i;
    shuffle(n, values);
}

// Reorders the values the caller already has, without numbering them first and without cutting n
// to a byte.
void gm_ShuffleInts(int n, int32_t* values)
{
    if (n < 2)
        return;
    shuffle(n, values);
}
