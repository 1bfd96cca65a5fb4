// What a computer person answers when a human deals with him: the companion of an
// action, the successor, university offers, the master's exam, a feast, charming
// and a brawl.
#pragma once
#include <cstdint>

struct Spieler;

enum { AIP_SP_KARRIERE = 362 };     // u8 career state

// The companion fields of an action event: the companion (-1 none), the flag byte
// and two bytes.
struct AiCompanion {
    int32_t id;
    uint8_t flag;
    uint8_t a, b;
};
// 1 with the companion fields filled, 0 when the person takes no part.
int ai_ChoosePartner(const Spieler* person, AiCompanion* out);
// The successor, or null. A person of kind 5 whose children all fail loses his
// family links (by commands).
Spieler* ai_ChooseRelative(const Spieler* person);

struct AiUniOffer {
    int32_t town;       // 1..3
    int32_t kind;       // 4, 3, 2
    int32_t course;
    int32_t price;
};
// Fills the three offers; the last price.
int32_t ai_CalcUniversity(const Spieler* person, AiUniOffer offers[3]);
// 1 when the candidate passes.
int ai_CalcExam(const Spieler* candidate, const Spieler* examiner);

enum { AI_FEAST_GUESTS = 4 };
struct AiFeast {
    int32_t host;                       // person identifiers
    int32_t meal, music;                // 0..5
    int32_t guestCount;                 // 1..4
    int32_t guests[AI_FEAST_GUESTS];
    int32_t change[AI_FEAST_GUESTS];    // out: the relation change of each guest
    int32_t cost;                       // out
};
// 0, or -1 no record, -2 no host, -3 meal, -4 music, -5 guest count, -6 a guest
// missing. With apply the changes and the host's payment go out.
int ai_CalcFeast(AiFeast* feast, int apply);
int ai_CalcCharmChance(const Spieler* person, const Spieler* target, int base);
// 1 when the attacker wins; out the victim's answer (13, 10 or 59).
int ai_CalcBrawl(const Spieler* attacker, const Spieler* victim, int* out);
