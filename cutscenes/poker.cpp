// The card game: deck and dealing, the ante and the betting rounds, the opponents'
// strategies, folds and swaps, hand evaluation and the showdown.
#include "cutscenes/poker.h"

#include <cmath>
#include <cstring>

#include "base/timebase.h"
#include "world/cm_money.h"
#include "world/eval_price.h"
#include "world/gm_hooks.h"
#include "world/gm_looks.h"
#include "world/gm_spieler.h"

// Plays one game between the human, player 0, and two generated opponents on a table record that
// the caller owns and must keep alive while it is played. poker_Start stores the pointer, seeds
// the generator, sets the stakes and resets deck and players. Each poker_Step then does the work
// of the current state, moves on and returns flags for the actions open to the human; his bet is
// read from the record by a later step. Deck holders, players' cards and cardsLeft describe the
// same cards, so they have to change together, as drawCard does.
PokerKarte poker_Deck[POKER_CARDS];
Spieler poker_Gegner[2];

namespace {

PokerSpiel* s_game = nullptr;
int32_t s_cashAtStart = 0;      // the human's cash when he sat down
uint32_t s_rnd = 1;

// The table's own generator: the general generator's formula, drawn only here, so
// the shared draws of every machine stay alike.
int rndInt(int n)
{
    // Just the low 16 bits of n count: 70000 acts as 4464. An n of 0 gives 0 without a draw, which
    // also keeps the modulo from dividing by zero.
    const uint32_t m = uint32_t(n) & 0xFFFFu;
    if (m == 0)
        return 0;
    s_rnd = s_rnd * 214013u + 2531011u;
    return int(((s_rnd >> 16) & 0x7FFFu) % m);
}

const char* const kWomen[4] = {"buergerin_frau", "buergerin2_frau", "minerin_frau", "arbeiterin_frau"};
const char* const kMen[4] = {"buerger_MANN", "Handwerker_MANN", "buerger3_DICKER", "schneider1_MANN"};

void copyName(char (&dst)[16], int group, int index)
{
    const char* t = gm_Hooks.text ? gm_Hooks.text(group, index) : nullptr;
    // The field is cleared first and at most 15 characters are copied, so the name stays
    // terminated; without a text it is empty.
    std::memset(dst, 0, sizeof dst);
    if (t)
        std::strncpy(dst, t, 15);
}

void makeOpponent(int k, int gender)
{
    Spieler& p = poker_Gegner[k];
    std::memset(&p, 0, sizeof p);
    // The same index makes poker_Start refuse a person, so an opponent can't be seated as the
    // human.
    p.index = 0xFFFF;
    p.id = -1;
    p.art = GM_KIND_STADT;
    p.geschlecht = uint8_t(gender);
    p.stand = uint8_t(rndInt(4) + 1);
    if (gender)
        copyName(p.vorname, GM_TXT_VORNAME_W, rndInt(112));
    else
        copyName(p.vorname, GM_TXT_VORNAME_M, rndInt(191));
    copyName(p.name, GM_TXT_FAMILIE, rndInt(149));
    const int model = rndInt(4);
    p.kopfIcon = gm_GetHeadIcon(gender ? kWomen[model] : kMen[model]) + GM_KOPF_ICON;
    // Slot 0 is the human's, so opponent k sits at k + 1. s_game must be set and the record
    // cleared before this runs.
    PokerSpieler& pl = s_game->players[k + 1];
    pl.person = &p;
    pl.portrait = p.kopfIcon;
}

int town()
{
    return eval_CurrentMarket();
}

// The human pays: never more than his cash (nor more than he had at the table's
// start less what he paid since, while a payment may still wait for execution).
int32_t humanPays(int32_t amount)
{
    PokerSpieler& h = s_game->players[0];
    if (!h.person || amount <= 0)
        return 0;
    int32_t cash = eval_GetGeld(h.person);
    // Started with 1000 and paid 300 while the account still shows 1000: left is 700, so a bet of
    // 800 is cut to 700.
    const int32_t left = s_cashAtStart - h.paid;
    if (left < cash)
        cash = left;
    if (amount > cash)
        amount = cash > 0 ? cash : 0;
    if (amount > 0)
        cm_RequestPay(-1, h.person->id, town(), amount);
    // The sum really requested, which may be below the bet; callers add this value to the pot and
    // to paid, not the bet itself.
    return amount;
}

void drawCard(int h, int pos, int faceUp)
{
    PokerSpiel& g = *s_game;
    int k = -1;
    if (g.cardsLeft == 0) {
        // With few cards left, random tries would mostly miss, so the first free card in deck
        // order is taken.
        k = -1;
    } else if (g.cardsLeft <= 10) {
        for (int i = 0; i < POKER_CARDS; ++i)
            if (poker_Deck[i].holder == POKER_IN_DECK) {
                k = i;
                break;
            }
    } else {
        // Ends only because cardsLeft promises free cards; a holder changed without adjusting
        // cardsLeft could make this loop run forever.
        do
            k = rndInt(POKER_CARDS);
        while (poker_Deck[k].holder != POKER_IN_DECK);
    }
    // An empty deck leaves -1 in the hand, which countsOf skips.
    g.players[h].cards[pos] = k;
    if (k < 0)
        return;
    poker_Deck[k].holder = h;
    poker_Deck[k].faceUp = faceUp;
    g.cardsLeft = uint8_t(g.cardsLeft - 1);
}

struct Counts {
    int rank[6];
    int suit[4];
    int n;
};

// Counts the cards at positions from..upTo-1 by rank and suit. Card 13 is rank 13 / 4 = 3, suit 13
// % 4 = 1. Places not dealt yet hold -1 and are left out, so n may be below the number of
// positions.
Counts countsOf(const PokerSpieler& p, int upTo = 5, int from = 0)
{
    Counts c{};
    for (int i = from; i < upTo; ++i) {
        const int k = p.cards[i];
        if (k < 0 || k >= POKER_CARDS)
            continue;
        c.rank[k / 4]++;
        c.suit[k % 4]++;
        c.n++;
    }
    return c;
}

bool inGame(int h)
{
    return s_game->players[h].folded < 0;
}

// Each opponent still in the game, in order 1, 2, with the cards he holds counted.
template <class F>
void eachOpponent(F f)
{
    for (int o = 1; o <= 2; ++o)
        if (inGame(o))
            f(o, s_game->players[o], countsOf(s_game->players[o]));
}

void strategies()
{
    const PokerSpiel& g = *s_game;
    eachOpponent([&](int o, PokerSpieler& p, const Counts& c) {
        bool twice = false;
        for (int r : c.rank)
            twice = twice || r >= 2;
        int n = 0, s = 0;
        for (int i = 0; i < 4; ++i)
            if (c.suit[i] > n) {
                n = c.suit[i];
                s = i;
            }
        const int dealt = g.cardsDealt;
        bool suitSeen = true;
        for (int r = 0; r < 6; ++r) {
            const PokerKarte& k = poker_Deck[r * 4 + s];
            suitSeen = suitSeen && (k.holder == o || k.faceUp);
        }
        // The order of the tests matters. Three cards of one suit can't hold a pair, so they end
        // here with 3 and not with 2. With five cards dealt, one suit throughout gives 2, a pair
        // or better 1, and nothing 0.
        if (dealt < 5 && !twice)
            p.strategy = 3;
        else if (n == dealt)
            p.strategy = 2;
        else if (g.state < 6 && dealt - n <= 1 && suitSeen)
            p.strategy = 2;
        else
            p.strategy = (dealt == 5 && !twice) ? 0 : 1;
    });
}

void openerSets()
{
    PokerSpiel& g = *s_game;
    const int o = g.opener;
    // When the human opens, the bet is his to set and stays untouched here.
    if (o < 1 || o > 2)
        return;
    // With baseStake 1000 and minimumBet 125 the range is 875, so a bluffer bets 125..999; any
    // other opponent has 437 and bets 125..561.
    int range = g.baseStake - g.minimumBet;
    if (!g.players[o].bluffer)
        range /= 2;
    g.bet = g.minimumBet + rndInt(range);
}

void folds()
{
    PokerSpiel& g = *s_game;
    for (int o = 1; o <= 2; ++o) {
        PokerSpieler& me = g.players[o];
        if (!inGame(o))
            continue;
        // folded stores the state in which he gave up; inGame treats any value from 0 up as out.
        if (me.strategy == 0 && !me.bluffer && g.cardsDealt > 3) {
            me.folded = g.state;
            continue;
        }
        // a: the count of his lowest rank held twice or more, r' its rank.
        const Counts mine = countsOf(me);
        int a = 0, ra = -1;
        for (int r = 0; r < 6 && !a; ++r)
            if (mine.rank[r] >= 2) {
                a = mine.rank[r];
                ra = r;
            }
        // He compares himself with each player still in and stops once he folds. An opponent 1 who
        // folded in this same call is already skipped when opponent 2 looks around.
        for (int k = 0; k < 3 && inGame(o); ++k) {
            if (k == o || !inGame(k))
                continue;
            // Positions 2 to 4 are the cards dealt face up, so he judges others by what the table
            // can see and not by their two hidden cards.
            const Counts open = countsOf(g.players[k], 5, 2);
            int p = 0, r = -1;
            for (int i = 0; i < 6; ++i)
                if (open.rank[i] > p) {
                    p = open.rank[i];
                    r = i;
                }
            bool fold = false;
            switch (me.strategy) {
            case 0:
                fold = me.bluffer ? p > 2 : (p > 1 || rndInt(4) == 1);
                break;
            case 1:
                if (me.bluffer)
                    fold = a < p && g.state > 5 && g.cardsDealt > 4;
                else
                    fold = g.state >= 6 && (p > a || (p == a && a > 0 && ra < r));
                break;
            case 2:
                fold = !me.bluffer && g.cardsDealt < 5 && a == 3 && rndInt(4) == 1;
                break;
            default:
                fold = !me.bluffer && g.cardsDealt < 5 && a == 3 && rndInt(5) == 1;
                break;
            }
            if (fold)
                me.folded = g.state;
        }
    }
}

// A bet the screen wrote stays within the table's limits.
void limitHumansBet()
{
    PokerSpiel& g = *s_game;
    if (g.opener != 0)
        return;
    // The lower limit is applied last, so it wins if the two ever conflict.
    if (g.bet > g.baseStake)
        g.bet = g.baseStake;
    if (g.bet < g.minimumBet)
        g.bet = g.minimumBet;
}

void settle()
{
    PokerSpiel& g = *s_game;
    limitHumansBet();
    for (int h = 0; h < 3; ++h) {
        if (!inGame(h))
            continue;
        // The opponents have no cash account here and pay the full bet; the human may pay less,
        // and the pot grows by just that.
        const int32_t paid = h == 0 ? humanPays(g.bet) : g.bet;
        g.pot += paid;
        g.players[h].paid += paid;
    }
}

void swapCard(int h, int n)
{
    PokerSpieler& p = s_game->players[h];
    // The old card is marked as swapped and not put back, so the draw below can't return it. The
    // new one comes face down because only the two hidden positions are swapped.
    const int k = p.cards[n];
    if (k >= 0 && k < POKER_CARDS)
        poker_Deck[k].holder = POKER_SWAPPED;
    p.lastSwapped = k;
    drawCard(h, n, 0);
}

void swaps()
{
    eachOpponent([](int o, PokerSpieler& p, const Counts& c) {
        // R: the rank he holds most (the first reaching it); S: the other rank he
        // holds twice, so that two pairs are both kept; U: his most held suit.
        int g2 = 0, R = 0, S = -1, U = 0;
        for (int r = 0; r < 6; ++r) {
            g2 += c.rank[r] >= 2;
            // The strict comparison keeps the lowest rank on equal counts: with pairs of ranks 1
            // and 4, R is 1 and S becomes 4.
            if (c.rank[r] > c.rank[R])
                R = r;
        }
        for (int r = 0; r < 6; ++r)
            if (r != R && c.rank[r] >= 2 && S < 0)
                S = r;
        for (int s = 0; s < 4; ++s)
            if (c.suit[s] > c.suit[U])
                U = s;
        const int r0 = p.cards[0] / 4, r1 = p.cards[1] / 4;
        switch (p.strategy) {
        case 0: {
            const int n = rndInt(3);
            if (n < 2)
                swapCard(o, n);
            break;
        }
        case 1:
            // One group: the first hidden card outside it goes, at most one per opponent. With
            // hidden ranks 2 and 5 and open ranks 2 and 3, R is 2, so position 1 is swapped.
            if (g2 == 1) {
                if (r0 != R)
                    swapCard(o, 0);
                else if (r1 != R)
                    swapCard(o, 1);
            } else if (g2 == 2) {
                if (r0 != R && r0 != S)
                    swapCard(o, 0);
                else if (r1 != R && r1 != S)
                    swapCard(o, 1);
            }
            break;
        case 2:
            // He plays for one suit, so the first hidden card of another suit is given up.
            if (p.cards[0] % 4 != U)
                swapCard(o, 0);
            else if (p.cards[1] % 4 != U)
                swapCard(o, 1);
            break;
        default:
            break;
        }
    });
}

// 1 when b (the later player) wins over a.
bool laterWins(const PokerSpiel& g, int a, int b)
{
    if (!inGame(a))
        return true;
    if (!inGame(b))
        return false;
    const PokerHand x = poker_Evaluate(&g, a), y = poker_Evaluate(&g, b);
    if (x.category != y.category)
        return y.category > x.category;
    auto order = [](int p, int q) { return p < q ? -1 : (p > q ? 1 : 0); };
    int c = 0;
    switch (x.category) {
    case POKER_HIGH_CARD:
    case POKER_STRAIGHT:
        // best is the highest card number, rank * 4 + suit, so equal ranks are settled by the suit
        // within the same comparison.
        c = order(x.best, y.best);
        break;
    case POKER_PAIR:
        c = order(x.rank, y.rank);
        // Two pairs of one rank share out its four suits, so their highest suits differ and this
        // decides.
        if (!c)
            c = order(x.suit, y.suit);
        break;
    case POKER_TWO_PAIRS:
        c = order(x.rank, y.rank);
        if (!c)
            c = order(x.rank2, y.rank2);
        if (!c)
            c = order(x.suit, y.suit);
        break;
    case POKER_FLUSH:
    case POKER_STRAIGHT_FLUSH:
        // Five of the six cards of a suit make a flush, so two players can't both have one in the
        // same suit.
        c = order(x.suit, y.suit);
        break;
    default:
        c = order(x.rank, y.rank);
        break;
    }
    // An equal comparison goes to b, the later player.
    return c <= 0;
}

void showdown()
{
    PokerSpiel& g = *s_game;
    // The deck can be cleared before the hands are compared because poker_Evaluate reads the
    // players' cards and not the holders.
    for (PokerKarte& k : poker_Deck) {
        k.holder = POKER_IN_DECK;
        k.faceUp = 0;
    }
    for (int h = 0; h < 3; ++h)
        if (inGame(h))
            g.players[h].category = poker_Evaluate(&g, h).category;
    // A knockout: the winner of 0 against 1 meets 2. laterWins also sorts out folded players,
    // whose category was not evaluated above.
    int w = laterWins(g, 0, 1) ? 1 : 0;
    w = laterWins(g, w, 2) ? 2 : w;
    g.winner = uint16_t(w);
    g.winningCategory = g.players[w].category;
    // Money moves only when the human wins, with payer and receiver swapped compared to humanPays;
    // a win of an opponent requests no payment.
    if (w == 0 && g.players[0].person && g.pot > 0)
        cm_RequestPay(g.players[0].person->id, -1, town(), g.pot);
}

void reset()
{
    PokerSpiel& g = *s_game;
    g.state = 0;
    g.cardsLeft = POKER_CARDS;
    g.cardsDealt = 0;
    g.pot = 0;
    g.opener = rndInt(3);
    g.winningCategory = 0;
    for (PokerKarte& k : poker_Deck) {
        k.holder = POKER_IN_DECK;
        k.faceUp = 0;
    }
    for (PokerSpieler& p : g.players) {
        for (int32_t& c : p.cards)
            c = -1;
        p.paid = 0;
        p.strategy = 0;
        p.lastSwapped = -1;
        // Has to be -1, since 0 would already count as folded.
        p.folded = -1;
        p.bluffer = rndInt(5) == 1;
    }
}

int betFlags()
{
    return s_game->opener == 0 ? (POKER_ACCEPT | POKER_LEAVE | POKER_BET) : (POKER_ACCEPT | POKER_LEAVE);
}

}  // namespace

void poker_Seed(uint32_t seed)
{
    s_rnd = seed;
}

int poker_Start(Spieler* person, PokerSpiel* game)
{
    if (!person || !game || person->index == 0xFFFF || person->art != REMOTE_PLAYER)
        return 0;
    // Set before the opponents are made, as their names, looks and the stakes all draw from this
    // generator.
    poker_Seed(tb_Milliseconds() ^ uint32_t(person->id) * 2654435761u);
    std::memset(poker_Gegner, 0, sizeof poker_Gegner);
    std::memset(game, 0, sizeof *game);
    s_game = game;
    game->players[0].person = person;
    s_cashAtStart = eval_GetGeld(person);
    // The stake grows more slowly than the wealth: 10000 credits give 10000 / (4 + 1) * 0.1 = 200,
    // and 1000000 give 1000000 / (6 + 1) * 0.1, cut to 14285. The floor of 10000 also keeps zero
    // or negative cash away from the logarithm.
    double w = double(eval_Geld2Credits(s_cashAtStart, town()));
    if (w < 10000.0)
        w = 10000.0;
    game->baseStake = eval_Credits2Geld(int32_t(w / (std::log10(w) + 1.0) * 0.1), town());
    // A seventh, an eighth or a ninth of the base stake: 200 gives 28, 25 or 22.
    game->minimumBet = game->baseStake / (7 + rndInt(3));
    game->bet = game->minimumBet;
    game->winner = POKER_NO_WINNER;
    for (int i = 0; i < POKER_CARDS; ++i)
        poker_Deck[i] = PokerKarte{i / 4, i % 4, POKER_IN_DECK, 0};
    // The first gender is drawn and the second is its opposite, so the table has one woman and one
    // man.
    const int first = rndInt(2);
    makeOpponent(0, first);
    makeOpponent(1, 1 - first);
    reset();
    return 1;
}

int poker_Step()
{
    if (!s_game)
        return 0;
    PokerSpiel& g = *s_game;
    switch (g.state) {
    case 0:
        g.state = 1;
        return g.opener == 0 ? (POKER_ACCEPT | POKER_BET) : POKER_NEXT;
    case 1:
        limitHumansBet();
        // The antes of the two opponents; the human's is added below as far as he can pay it. paid
        // is cleared first because humanPays subtracts it from his starting cash.
        g.pot = 2 * g.bet;
        g.players[0].paid = 0;
        {
            const int32_t paid = humanPays(g.bet);
            g.pot += paid;
            g.players[0].paid += paid;
        }
        // Dealt one card each in turn: positions 0 and 1 face down, position 2 face up.
        for (int pos = 0; pos < 3; ++pos)
            for (int h = 0; h < 3; ++h)
                drawCard(h, pos, pos == 2);
        // Must precede strategies, which measures the hand against cardsDealt.
        g.cardsDealt = 3;
        strategies();
        openerSets();
        g.state = 2;
        return 0;
    case 2:
        g.state = 3;
        return betFlags();
    case 3:
        strategies();
        // Folding comes before the fourth card and before settle, so the decision rests on three
        // cards and an opponent who gives up doesn't pay this bet.
        folds();
        for (int h = 0; h < 3; ++h)
            drawCard(h, 3, 1);
        g.cardsDealt = 4;
        settle();
        g.state = 4;
        return 0;
    case 4:
        strategies();
        openerSets();
        g.state = 5;
        return betFlags();
    case 5:
        folds();
        settle();
        g.state = 6;
        return POKER_NEXT | POKER_LEAVE | POKER_SWAP;
    case 6:
        // The human's own swap belongs between the previous step, which offered POKER_SWAP, and
        // this one; the fifth card follows in state 7.
        swaps();
        g.state = 7;
        return POKER_NEXT;
    case 7:
        for (int h = 0; h < 3; ++h)
            drawCard(h, 4, 1);
        g.cardsDealt = 5;
        g.state = 8;
        return 0;
    case 8:
        // openerSets isn't called again, so unless the screen writes a new bet, the one from state
        // 4 is settled once more.
        strategies();
        g.state = 9;
        return betFlags();
    case 9:
        folds();
        settle();
        g.state = 10;
        return 0;
    case 10:
        showdown();
        g.state = 11;
        return POKER_NEXT;
    default:
        return 0;
    }
}

void poker_SwapKarte(int n)
{
    // Only the two face-down positions can be swapped; another position or a call before
    // poker_Start changes nothing.
    if (!s_game || n < 0 || n > 1)
        return;
    swapCard(0, n);
}

PokerHand poker_Evaluate(const PokerSpiel* game, int h)
{
    PokerHand out{};
    if (!game || h < 0 || h > 2)
        return out;
    const PokerSpieler& p = game->players[h];
    const Counts c = countsOf(p);
    int best = -1;
    for (int k : p.cards)
        best = k > best ? k : best;
    out.best = best;
    int groups = 0, m = 0, R = 0;
    for (int r = 0; r < 6; ++r) {
        groups += c.rank[r] >= 2;
        if (c.rank[r] > m) {
            m = c.rank[r];
            R = r;
        }
    }
    int flushSuit = -1;
    // A flush needs all five cards, so incomplete hands never get one.
    for (int s = 0; s < 4; ++s)
        if (c.suit[s] == 5)
            flushSuit = s;
    // Finds the highest or lowest suit among the cards held of one rank, or -1 if there is none.
    auto suitOf = [&](int rank, bool highest) {
        int found = -1;
        for (int k : p.cards)
            if (k >= 0 && k / 4 == rank && (found < 0 || (highest ? k % 4 > found : k % 4 < found)))
                found = k % 4;
        return found;
    };
    out.suit = flushSuit;
    if (groups == 0) {
        // Five different ranks out of six leave exactly one out. If it is the lowest or the
        // highest, the rest are consecutive; without rank 3 the hand 0, 1, 2, 4, 5 has a gap. The
        // test of n keeps shorter hands from passing.
        if (c.n == 5 && (c.rank[0] == 0 || c.rank[5] == 0))
            out.category = flushSuit >= 0 ? POKER_STRAIGHT_FLUSH : POKER_STRAIGHT;
        else
            out.category = flushSuit >= 0 ? POKER_FLUSH : POKER_HIGH_CARD;
        out.rank = R;
    } else if (groups == 1) {
        out.rank = R;
        out.category = m >= 4 ? POKER_FOUR : (m == 3 ? POKER_THREE : POKER_PAIR);
        // A plain pair replaces the -1 of flushSuit by its highest suit, which laterWins needs
        // when both pairs have the same rank.
        if (m == 2)
            out.suit = suitOf(R, true);
    } else if (m == 3) {
        out.category = POKER_FULL_HOUSE;
        out.rank = R;
    } else {
        // Two pairs rank by the higher pair, then the lower one.
        out.category = POKER_TWO_PAIRS;
        int hi = -1, lo = -1;
        // Going down from the top rank, the first pair met is the higher one: pairs of ranks 1 and
        // 4 give rank 4 and rank2 1.
        for (int r = 5; r >= 0; --r)
            if (c.rank[r] >= 2) {
                if (hi < 0)
                    hi = r;
                else if (lo < 0)
                    lo = r;
            }
        out.rank = hi;
        out.rank2 = lo;
        // Here the lowest suit of the higher pair is used; it still separates two hands, since
        // their pairs of that rank share no card.
        out.suit = suitOf(hi, false);
    }
    return out;
}
