// The dice game's engine: stranger and stake at the set-up, moves paid by the sides,
// throws weighted by the thrower's attributes, the stranger's choices and who wins.
#include "ai/ai_dice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/random.h"
#include "world/cm_money.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_hooks.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

// Runs a dice game between a human and a made-up stranger, won by the higher total up to 17 unless
// a triple or giving up settles it. ai_DiceSetup seats the two; then ai_DiceMove carries out one
// side's move and ai_DiceAdvance steps the whole game on, to state 5 when side 1 wins and 6 when
// side 2 does. ai_DiceOpponentMove only names the stranger's move, which still has to go through
// ai_DiceMove. ai_DiceStranger is shared, so a new set-up overwrites the opponent of a game still
// running.
Spieler ai_DiceStranger;

namespace {

// Running thresholds for levels 1 to 5; later rows favour higher levels. A draw of 0.6 gives level
// 3 in the first row and 4 in the last.
const float kOpponent[3][5] = {
    {0.2f, 0.55f, 0.85f, 0.95f, 1.0f},
    {0.1f, 0.4f, 0.7f, 0.9f, 1.0f},
    {0.05f, 0.25f, 0.55f, 0.8f, 1.0f},
};
// Running thresholds for faces 1 to 6, one row per attribute step. A draw of 0.3 gives a 2 in the
// first row and a 3 in the last.
const float kFaces[5][6] = {
    {0.2f, 0.3787f, 0.5444f, 0.711f, 0.8999f, 1.0f},
    {0.19f, 0.3565f, 0.5222f, 0.6898f, 0.8666f, 1.0f},
    {0.1678f, 0.3343f, 0.5f, 0.6676f, 0.8444f, 1.0f},
    {0.1456f, 0.311f, 0.4888f, 0.6442f, 0.8222f, 1.0f},
    {0.1234f, 0.2998f, 0.4666f, 0.622f, 0.8111f, 1.0f},
};
// A level's attributes lie from base + 1 to base + spread: 22 to 63 for level 1, 169 to 252 for
// level 5, which still fits a byte.
const int kBase[5] = {21, 21, 63, 105, 168};
const int kSpread[5] = {42, 63, 63, 63, 84};

// The first level (1..5) whose threshold is not below the draw.
int level(const float (&row)[5], float d)
{
    for (int i = 0; i < 5; ++i)
        if (row[i] >= d)
            return i + 1;
    return 5;
}

int faceRow(const Spieler* p)
{
    const float a = p ? gm_GetAttribut(p, 2) : 0.0f;
    // Steps of 0.2 pick the row: 0.45 gives 45 / 20 = 2. The clamp is needed for 1.0, which would
    // give 5.
    return std::clamp(int(a * 100.0f) / 20, 0, 4);
}

int face(int row, float d)
{
    for (int i = 0; i < 6; ++i)
        if (kFaces[row][i] >= d)
            return i + 1;
    return 6;
}

// A first name of the list; a draw past the list's end takes its last name.
void firstName(char out[16], int group, int draw)
{
    out[0] = 0;
    if (!gm_Hooks.text)
        return;
    // Counting down also steps over empty entries; if none has text, the name stays empty.
    for (int i = draw; i >= 0; --i) {
        const char* t = gm_Hooks.text(group, i);
        if (t && *t) {
            std::snprintf(out, 16, "%s", t);
            return;
        }
    }
}

AiDiceSide* sideOf(AiDiceGame* g, int side)
{
    return g && (side == 1 || side == 2) ? &g->side[side - 1] : nullptr;
}

const AiDiceSide* sideOf(const AiDiceGame* g, int side)
{
    return g && (side == 1 || side == 2) ? &g->side[side - 1] : nullptr;
}

bool stateAllows(int state, int move)
{
    // A side's state is its last move, 0 before the first. Move 2 can repeat, after 3 only 3 or 4
    // remain, and 4 ends the side's play.
    switch (state) {
    case 0:
        return move == 1;
    case 1:
    case 2:
        return move >= 2 && move <= 4;
    case 3:
        return move == 3 || move == 4;
    default:
        return false;
    }
}

int32_t price(const AiDiceGame* g, int move)
{
    // The opening costs the full stake, another die or holding the small one, and giving up
    // nothing.
    return move == 1 ? g->stake : move == 2 || move == 3 ? g->smallStake : 0;
}

bool human(const AiDiceSide* s)
{
    return s->person && s->person->art == 6;
}

float* luckOf(Spieler* p)
{
    SpielerExtra* x = gm_GetSpielerExtra(p);
    // Points into the extra record itself, so a write through it changes the person's own luck
    // value.
    return x ? reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(x) + SPX_WUERFEL_GLUECK) : nullptr;
}

void addDie(AiDiceSide* s, int v)
{
    // A full side drops the die. The clamp matters because a single throw is shifted by up to one:
    // a 6 raised to 7 counts as 6.
    if (s->count < AI_DICE_MAX)
        s->dice[s->count++] = uint8_t(std::clamp(v, 1, 6));
}

// A triple's sum among the first three dice, else 0.
int triple(const AiDiceSide& s)
{
    // Three fours give 12. These dice are the opening throw, since stateAllows lets nothing come
    // before move 1.
    return s.count >= 3 && s.dice[0] == s.dice[1] && s.dice[1] == s.dice[2] ? s.dice[0] * 3 : 0;
}

int standings(const AiDiceGame* g)
{
    // Equal sums go to side 2: 16 against 16 gives 6.
    return ai_DiceSum(g, 1) > ai_DiceSum(g, 2) ? 5 : 6;
}

}  // namespace

int ai_DiceSum(const AiDiceGame* g, int side)
{
    const AiDiceSide* s = sideOf(g, side);
    int sum = 0;
    for (int i = 0; s && i < s->count && i < AI_DICE_MAX; ++i)
        sum += s->dice[i];
    return sum;
}

int ai_DiceSetup(Spieler* human, AiDiceGame* g, int type)
{
    if (!human || !g || human->art != 6 || (type != 1 && type != 2 && type != 4))
        return 0;
    // Types 1, 2 and 4 use rows 0, 1 and 2. The strength drawn here sets the stranger's attributes
    // and later, as the low byte of level, its choices.
    const int strength = level(kOpponent[type == 1 ? 0 : type == 2 ? 1 : 2], rnd_Float());
    const int playRow = type == 2 ? rnd_Int(3) : type == 1 ? rnd_Int(2) : 2 - rnd_Int(2);
    const int play = level(kOpponent[playRow], rnd_Float());

    Spieler& o = ai_DiceStranger;
    std::memset(&o, 0, sizeof o);
    o.art = 10;
    o.geschlecht = uint8_t(rnd_Int(2));
    if (o.geschlecht == 1)
        firstName(o.vorname, GM_TXT_VORNAME_W, rnd_Int(112));
    else
        firstName(o.vorname, GM_TXT_VORNAME_M, rnd_Int(191));
    for (uint8_t& a : o.attribut)
        a = uint8_t(kBase[strength - 1] + rnd_Int(kSpread[strength - 1]) + 1);

    const int town = eval_CurrentMarket();
    // The floor of 10000 credits keeps the stake up for poor players. At the floor the logarithm
    // is 4, so 10000 / 5 * 0.1 = 200 credits, of which type 1 takes a quarter, 50, and type 4 all.
    const double e = std::max(double(eval_Geld2Credits(std::max(gm_GetPersonWealth(human->index), 0), town)),
                              10000.0);
    const double t = double(type) * 0.25;
    g->stake = eval_Credits2Geld(int32_t(e / (std::log10(e) + 1.0) * 0.1 * t), town);
    g->smallStake = int32_t(double(g->stake) * 0.1);
    g->pot = 0;
    for (AiDiceSide& s : g->side)
        s = AiDiceSide{};

    float spare = 0.0f;
    float* luck = luckOf(human);
    if (!luck)
        luck = &spare;
    const int32_t strangerLevel = strength | play << 8;
    // Luck is the chance of sitting on side 2, which wins ties. Being seated first raises it by
    // 0.2 to 0.31 and being seated second lowers it by as much, so the seats tend to even out over
    // several games. Without an extra record the change goes to spare and is lost.
    if (rnd_Float() > *luck) {
        g->side[0].person = human;
        g->side[0].level = AI_DICE_HUMAN_LEVEL;
        g->side[1].person = &o;
        g->side[1].level = strangerLevel;
        *luck += rnd_Float() * 0.11f + 0.2f;
    } else {
        g->side[0].person = &o;
        g->side[0].level = strangerLevel;
        g->side[1].person = human;
        g->side[1].level = AI_DICE_HUMAN_LEVEL;
        *luck = *luck - 0.2f - rnd_Float() * 0.11f;
    }
    g->state = 1;
    return 1;
}

int ai_DiceMoveAllowed(const AiDiceGame* g, int side, int move)
{
    const AiDiceSide* s = sideOf(g, side);
    if (!s || !stateAllows(s->state, move))
        return 0;
    if (move == 2 && s->count >= AI_DICE_MAX)
        return 0;
    // Only a human's money is checked, and a sum that covers the price exactly is enough.
    if (human(s) && price(g, move) > gm_GetStadtObjektMenge(s->person, eval_CurrentMarket()))
        return 0;
    return 1;
}

// Sets the state under the same order rules as a move, but takes no money and throws no dice.
void ai_DiceSetState(AiDiceGame* g, int side, int move)
{
    AiDiceSide* s = sideOf(g, side);
    if (s && stateAllows(s->state, move))
        s->state = move;
}

int ai_DiceMove(AiDiceGame* g, int side, int move)
{
    AiDiceSide* s = sideOf(g, side);
    if (!s || !ai_DiceMoveAllowed(g, side, move))
        return 0;
    const int32_t amount = price(g, move);
    // Only the human is charged, while the pot grows by the price for either side.
    if (amount > 0 && human(s))
        cm_RequestPayChecked(-1, s->person->id, eval_CurrentMarket(), amount);
    g->pot += amount;
    if (move == 1)
        ai_DiceRoll(g, side, 1);
    else if (move == 2)
        ai_DiceRoll(g, side, 0);
    // Set last, because the check above judges the move by the state before it.
    s->state = move;
    return 1;
}

void ai_DiceRoll(AiDiceGame* g, int side, int three)
{
    AiDiceSide* s = sideOf(g, side);
    if (!s)
        return;
    const Spieler* p = s->person;
    const int row = faceRow(p);
    if (!three) {
        const int sum = ai_DiceSum(g, side);
        const float a = p ? gm_GetAttribut(p, 0) : 0.0f;
        const float f = rnd_Float();
        int adj;
        // Attribute 0 widens the range in which the die is steered away from overshooting or
        // towards a higher sum. At sum 13 a value of 0.7 lowers the die by 1, while 0.3 leaves the
        // shift to chance until 15.
        const int hi = a > 0.66f ? 13 : a > 0.44f ? 14 : 15;
        const int lo = a > 0.66f ? 6 : a > 0.44f ? 5 : 4;
        if (sum >= hi)
            adj = -1;
        else if (sum < lo)
            adj = 1;
        else
            adj = rnd_Int(3) - 1;
        addDie(s, face(row, f) + adj);
        return;
    }
    const float a = p ? gm_GetAttribut(p, 2) : 0.0f;
    // Chooses how the bonus u is spent: 0 gives one point each to the first u dice, 1 puts it all
    // on the lowest die, 2 on a random one.
    const int h = rnd_Int(3);
    int u;
    if (a > 0.8888f)
        u = rnd_Int(16) == 0 ? 3 : 2;
    else if (a > 0.5555f)
        u = rnd_Int(16) == 0 ? 2 : 1;
    else if (a > 0.3333f)
        u = rnd_Int(4) == 0 ? 1 : 0;
    else
        u = rnd_Int(8) == 0 ? 1 : 0;
    int d[3];
    for (int& v : d)
        v = face(row, rnd_Float());
    // A triple already thrown is left alone, as raising one die would break it. The bonus can also
    // make one: 3, 3, 2 with one point on the lowest die becomes 3, 3, 3.
    if (!(d[0] == d[1] && d[1] == d[2]) && u != 0) {
        if (h == 0) {
            for (int i = 0; i < 3 && u > 0; ++i, --u)
                d[i] = std::min(d[i] + 1, 6);
        } else if (h == 1) {
            int low = -1;
            for (int i = 0; i < 3; ++i)
                if (d[i] < 6 && (low < 0 || d[i] < d[low]))
                    low = i;
            if (low >= 0)
                d[low] = std::min(d[low] + u, 6);
        } else {
            const int i = rnd_Int(3);
            d[i] = std::min(d[i] + u, 6);
        }
    }
    for (int v : d)
        addDie(s, v);
}

// Answers 0 for a side that is not the stranger's, or when that side has no move left.
int ai_DiceOpponentMove(const AiDiceGame* g, int side)
{
    const AiDiceSide* s = sideOf(g, side);
    if (!s || !s->person || s->person->art != 10)
        return 0;
    const int sum = ai_DiceSum(g, side);
    const int a = s->level & 0xff;
    const int b = g->side[side == 1 ? 1 : 0].count;
    const int first = side == 2 ? 1 : 0;
    switch (s->state) {
    case 0:
        return 1;
    case 1:
    case 2: {
        const int d = 17 - sum;
        // With 11 or less no single die can pass 17, so another is taken without a draw.
        if (d > 5)
            return 2;
        if (d == 0)
            return 3;
        // The risk falls with the level: at sum 14 and level 3 it is 3 / 6 * 1.1 = 0.55, at level
        // 5 just 0.5. Past 17 the chance is negative, so the answer is 3.
        const float chance = float(d) * 0.16666667f * ((1.0f - float(a) * 0.2f) * 0.25f + 1.0f);
        return rnd_Float() < chance ? 2 : 3;
    }
    case 3: {
        const float x = float(sum + first) * 0.05882353f;
        return x >= 1.0f || x - float(b) * 3.5f <= float(6 - a) ? 3 : 4;
    }
    default:
        return 0;
    }
}

void ai_DiceAdvance(AiDiceGame* g)
{
    if (!g)
        return;
    const AiDiceSide &one = g->side[0], &two = g->side[1];
    switch (g->state) {
    case 1:
        g->state = 2;
        break;
    case 2: {
        // Triples settle the game before the turns start: the higher wins and equal ones go to
        // side 2. Without any, a side that gave up loses, side 1 being looked at first.
        const int v1 = triple(one), v2 = triple(two);
        if (v1 > v2)
            g->state = 5;
        else if (v1 == 0 && v2 == 0)
            g->state = one.state == 4 ? 6 : two.state == 4 ? 5 : 3;
        else
            g->state = 6;
        break;
    }
    // States 3 and 4 alternate between the sides. Here side 1 loses at 18 or more or by giving up;
    // sums are compared only once both sides hold.
    case 3:
        if (ai_DiceSum(g, 1) >= 18 || one.state == 4)
            g->state = 6;
        else if (one.state == 3 && two.state == 3)
            g->state = standings(g);
        else
            g->state = 4;
        break;
    case 4:
        if (ai_DiceSum(g, 2) >= 18 || two.state == 4)
            g->state = 5;
        else if (one.state == 3 && two.state == 3)
            g->state = standings(g);
        else
            g->state = 3;
        break;
    default:
        break;
    }
}
