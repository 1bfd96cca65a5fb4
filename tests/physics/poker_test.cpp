// The card game's engine on the tiny town: the start and its stake, the step flags,
// hand evaluation, the showdown's tie-breaks, folds and payments.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "cutscenes/poker.h"
#include "tests/support/command_layer.h"
#include "tests/support/tiny_town.h"
#include "tools/writers/proto_writer.h"
#include "world/gm_proto.h"
#include "world/init_city.h"
#include "world/cm_money.h"
#include "world/eval_price.h"
#include "world/gm_looks.h"
#include "world/gm_spieler.h"

namespace {

// Index of a card in poker_Deck: ranks 0 to 5, suits 0 to 3, so card(5, 3) is 23, the last of 24.
int card(int rank, int suit)
{
    return rank * 4 + suit;
}

// Builds a fresh town and model for each test. poker_Step and poker_SwapKarte take no game: they
// work on the one given to poker_Start, so start() has to come before them. poker_Evaluate is
// handed its game and needs no start.
class PokerGame : public ::testing::Test {
protected:
    TinyTown town;
    PokerSpiel game{};
    Spieler* human = nullptr;
    void SetUp() override
    {
        cmt_Open();
        ASSERT_TRUE(tt_OpenModel());
        ASSERT_TRUE(tt_Build(&town, 45));
        CityTab[0].waehrung = PW_GELD;
        // The player's index is known once the town is built, so the pointer is set last.
        human = &SpielerTab[town.spieler];
    }
    void TearDown() override { gm_Exit(); }
    void start(uint32_t seed = 5)
    {
        ASSERT_EQ(poker_Start(human, &game), 1);
        // Seeded after the start, so the seed fixes the draws from here on and not those
        // poker_Start made itself.
        poker_Seed(seed);
    }
    void hand(int h, std::initializer_list<int> cards)
    {
        int i = 0;
        for (int c : cards)
            game.players[h].cards[i++] = c;
    }
    // Every command the engine sent, executed.
    void settleCommands()
    {
        // The engine's payments travel as commands; the human's cash shows them after these
        // rounds, so the tests call this before they read it.
        for (int i = 0; i < 8; ++i)
            cmt_Step();
    }
};

}  // namespace

TEST_F(PokerGame, StartRefusesOthersAndTakesTheWealthFloor)
{
    EXPECT_EQ(poker_Start(nullptr, &game), 0);
    EXPECT_EQ(poker_Start(human, nullptr), 0);
    EXPECT_EQ(poker_Start(&SpielerTab[town.rivale], &game), 0);
    // A precondition: the human has to be poorer than 10000 credits, or the stake would follow his
    // wealth and not the floor.
    ASSERT_LT(eval_Geld2Credits(eval_GetGeld(human), eval_CurrentMarket()), 10000);
    start();
    // int(10000 / 5 x 0.1) = 200 credits.
    EXPECT_EQ(game.baseStake, eval_Credits2Geld(200, eval_CurrentMarket()));
    // The minimum bet is drawn, so a range is checked. Integer division sets its ends: a stake of
    // 200 would allow 22 to 28.
    EXPECT_GE(game.minimumBet, game.baseStake / 9);
    EXPECT_LE(game.minimumBet, game.baseStake / 7);
    EXPECT_EQ(game.bet, game.minimumBet);
    EXPECT_EQ(game.winner, POKER_NO_WINNER);
    EXPECT_EQ(game.cardsLeft, 24);
    EXPECT_EQ(game.players[0].person, human);
    // The human sits at 0, so opponent o is player o + 1.
    for (int o = 0; o < 2; ++o) {
        EXPECT_EQ(poker_Gegner[o].art, GM_KIND_STADT);
        EXPECT_EQ(game.players[o + 1].person, &poker_Gegner[o]);
        EXPECT_GE(poker_Gegner[o].stand, 1);
        EXPECT_LE(poker_Gegner[o].stand, 4);
        EXPECT_NE(poker_Gegner[o].vorname[0], 0);
        EXPECT_EQ(poker_Gegner[o].vorname[15], 0);
        EXPECT_GE(game.players[o + 1].portrait, GM_KOPF_ICON);
    }
    EXPECT_NE(poker_Gegner[0].geschlecht, poker_Gegner[1].geschlecht);
    for (int k = 0; k < POKER_CARDS; ++k) {
        // The deck stays in index order after the start, which is what lets card() name a card by
        // its index.
        EXPECT_EQ(poker_Deck[k].rank * 4 + poker_Deck[k].suit, k);
        EXPECT_EQ(poker_Deck[k].holder, POKER_IN_DECK);
    }
}

TEST_F(PokerGame, StepFlagsAndDealingPerState)
{
    // Opener the human, then an opponent.
    const int human[12] = {0x21, 0, 0x29, 0, 0x29, 0x1c, 0x10, 0, 0x29, 0, 0x10, 0};
    // Indexed by the state before the step. The rows differ at states 0, 2, 4 and 8, where the
    // human's row has the bit 0x20 and this one lacks it.
    const int other[12] = {0x10, 0, 0x09, 0, 0x09, 0x1c, 0x10, 0, 0x09, 0, 0x10, 0};
    for (int opener : {0, 2}) {
        start(11);
        // Overrides the opener the start chose, so the expected row does not hang on a draw.
        game.opener = opener;
        const int* want = opener == 0 ? human : other;
        for (int s = 0; s < 12; ++s) {
            EXPECT_EQ(game.state, s);
            EXPECT_EQ(poker_Step(), want[s]) << "opener " << opener << " state " << s;
            // The step in state 1 deals three cards to each of three hands, leaving 15. The first
            // card lies face down, the third face up.
            if (s == 1) {
                EXPECT_EQ(game.cardsDealt, 3);
                EXPECT_EQ(game.cardsLeft, 24 - 9);
                for (int h = 0; h < 3; ++h) {
                    EXPECT_EQ(poker_Deck[game.players[h].cards[0]].faceUp, 0);
                    EXPECT_EQ(poker_Deck[game.players[h].cards[2]].faceUp, 1);
                    EXPECT_EQ(poker_Deck[game.players[h].cards[2]].holder, h);
                }
                if (opener) {
                    EXPECT_GE(game.bet, game.minimumBet);
                }
            }
        }
        EXPECT_EQ(game.cardsDealt, 5);
        EXPECT_NE(game.winner, POKER_NO_WINNER);
        // State 11 is the end: further steps return 0 and leave the state alone.
        EXPECT_EQ(poker_Step(), 0);
        EXPECT_EQ(game.state, 11);
        settleCommands();
    }
}

TEST_F(PokerGame, HandEvaluation)
{
    const struct {
        const char* what;
        int cards[5];
        // A rank of -1 and a suit of -2 mean unchecked. The suit of a pair is that of its later
        // card in the hand, not the higher one: the two pairs hold rank 4 in suit 2, then in suit
        // 1, and 1 is expected. With two pairs, rank is the higher and rank2 the lower; a full
        // house gives the rank of its three.
        int category, rank, rank2, suit;
    } cases[] = {
        {"0-4 straight", {card(0, 1), card(1, 2), card(2, 0), card(3, 3), card(4, 1)}, POKER_STRAIGHT, -1, -1, -2},
        {"1-5 straight", {card(5, 1), card(1, 2), card(2, 0), card(3, 3), card(4, 1)}, POKER_STRAIGHT, -1, -1, -2},
        {"0 1 2 3 5", {card(0, 1), card(1, 2), card(2, 0), card(3, 3), card(5, 1)}, POKER_HIGH_CARD, -1, -1, -2},
        {"flush", {card(0, 2), card(1, 2), card(2, 2), card(3, 2), card(5, 2)}, POKER_FLUSH, -1, -1, 2},
        {"straight flush", {card(1, 3), card(2, 3), card(3, 3), card(4, 3), card(5, 3)}, POKER_STRAIGHT_FLUSH, -1, -1,
         3},
        {"pair", {card(3, 0), card(3, 2), card(0, 1), card(1, 3), card(5, 0)}, POKER_PAIR, 3, -1, 2},
        {"two pairs", {card(1, 0), card(4, 2), card(0, 1), card(4, 1), card(1, 3)}, POKER_TWO_PAIRS, 4, 1, 1},
        {"three", {card(2, 0), card(2, 2), card(2, 1), card(4, 1), card(1, 3)}, POKER_THREE, 2, -1, -2},
        {"full house", {card(1, 0), card(4, 2), card(1, 1), card(4, 1), card(4, 3)}, POKER_FULL_HOUSE, 4, -1, -2},
        {"four", {card(5, 0), card(5, 2), card(5, 1), card(5, 3), card(0, 3)}, POKER_FOUR, 5, -1, -2},
    };
    for (const auto& c : cases) {
        std::memcpy(game.players[1].cards, c.cards, sizeof c.cards);
        const PokerHand h = poker_Evaluate(&game, 1);
        EXPECT_EQ(h.category, c.category) << c.what;
        if (c.rank >= 0) {
            EXPECT_EQ(h.rank, c.rank) << c.what;
        }
        if (c.rank2 >= 0) {
            EXPECT_EQ(h.rank2, c.rank2) << c.what;
        }
        if (c.suit > -2) {
            EXPECT_EQ(h.suit, c.suit) << c.what;
        }
    }
}

TEST_F(PokerGame, ShowdownDecidesTiesAndPaysTheHumansWin)
{
    const struct {
        const char* what;
        int hands[3][5];
        // -1 means still in; another value is the state in which the player folded. A folded hand
        // is out of the comparison, so in the first case the human's high card beats two threes.
        int folded1, folded2;
        int winner;
    } cases[] = {
        {"both opponents folded: a high card wins",
         {{card(0, 0), card(1, 1), card(2, 2), card(3, 3), card(5, 0)},
          {card(4, 0), card(4, 1), card(4, 2), card(0, 1), card(0, 2)},
          {card(5, 1), card(5, 2), card(5, 3), card(1, 2), card(1, 3)}},
         3, 5, 0},
        {"equal pairs: the higher suit",
         {{card(3, 0), card(3, 2), card(0, 0), card(1, 1), card(5, 0)},
          {card(3, 1), card(3, 3), card(0, 1), card(1, 2), card(5, 1)},
          {card(0, 2), card(1, 3), card(2, 0), card(4, 0), card(5, 2)}},
         -1, -1, 1},
        {"a full tie goes to the later player",
         {{card(3, 0), card(3, 2), card(0, 0), card(1, 1), card(5, 0)},
          {card(3, 0), card(3, 2), card(0, 0), card(1, 1), card(5, 0)},
          {card(0, 2), card(1, 3), card(2, 0), card(4, 0), card(5, 2)}},
         -1, 9, 1},
        {"a flush beats a full house",
         {{card(0, 3), card(1, 3), card(2, 3), card(3, 3), card(5, 3)},
          {card(4, 0), card(4, 1), card(4, 2), card(2, 1), card(2, 2)},
          {card(0, 2), card(1, 2), card(5, 1), card(1, 0), card(3, 0)}},
         -1, -1, 0},
        {"two pairs by the higher pair",
         {{card(5, 0), card(5, 1), card(0, 0), card(0, 1), card(2, 2)},
          {card(4, 0), card(4, 1), card(3, 0), card(3, 1), card(2, 1)},
          {card(1, 2), card(1, 3), card(2, 0), card(3, 2), card(4, 3)}},
         -1, -1, 0},
    };
    for (const auto& c : cases) {
        start();
        for (int h = 0; h < 3; ++h)
            std::memcpy(game.players[h].cards, c.hands[h], sizeof c.hands[h]);
        game.players[1].folded = c.folded1;
        game.players[2].folded = c.folded2;
        game.pot = 300;
        // Jumps straight to the showdown with a pot set by hand, so the result rests on the cards
        // and folds above alone.
        game.state = 10;
        // Commands left from the start are executed first, so that the cash read next moves by the
        // showdown's payment and nothing else.
        settleCommands();
        const int32_t before = eval_GetGeld(human);
        EXPECT_EQ(poker_Step(), POKER_NEXT);
        EXPECT_EQ(game.winner, c.winner) << c.what;
        EXPECT_EQ(game.winningCategory, game.players[c.winner].category) << c.what;
        for (const PokerKarte& k : poker_Deck)
            EXPECT_EQ(k.holder, POKER_IN_DECK);
        settleCommands();
        // The human's win brings him the whole pot; when an opponent wins, his cash stays as it
        // was.
        EXPECT_EQ(eval_GetGeld(human), before + (c.winner == 0 ? 300 : 0)) << c.what;
    }
}

TEST_F(PokerGame, AFoldedOpponentPaysNothingAndTheHumanNoMoreThanHisCash)
{
    start(3);
    game.opener = 1;
    while (game.state < 4)
        poker_Step();
    // Opponent 2 folded in state 3; the human is left with 10.
    game.players[2].folded = 3;
    const int32_t paid2 = game.players[2].paid;
    settleCommands();
    const int32_t cash = eval_GetGeld(human);
    ASSERT_GT(cash, 10);
    // Leaves exactly 10: with 500 in cash, 490 are paid away. The check above keeps the amount
    // positive.
    cmt_Wait(cm_RequestPay(-1, human->id, eval_CurrentMarket(), cash - 10));
    ASSERT_EQ(eval_GetGeld(human), 10);
    const int32_t paidBefore = game.players[0].paid;
    while (game.state < 10) {
        const int32_t pot = game.pot, paid0 = game.players[0].paid, paid1 = game.players[1].paid;
        // Kept from before the step, since the step moves the state on. Payments fall due in
        // states 5 and 9.
        const int s = game.state;
        if (s == 5 || s == 9)
            game.players[1].folded = -1;    // kept in, so that his payment shows
        poker_Step();
        if (s == 5 || s == 9) {
            EXPECT_EQ(game.players[2].paid, paid2) << s;
            // Hides the fixture's pointer of the same name: here it is the amount the human paid
            // in this step.
            const int32_t human = game.players[0].paid - paid0;
            // The pot grows by what the human and opponent 1 paid, which leaves nothing from the
            // folded opponent 2.
            EXPECT_EQ(game.pot - pot, human + (game.players[1].paid - paid1)) << s;
            EXPECT_EQ(game.players[1].paid - paid1, game.bet) << s;
        }
        settleCommands();
    }
    // Over both payments together the human gives his 10 and no more. Settling after every step
    // lets the later payment see the cash already spent.
    EXPECT_EQ(game.players[0].paid - paidBefore, 10);
    EXPECT_EQ(eval_GetGeld(human), 0);
    poker_Step();
    EXPECT_NE(game.winner, 2);
}

TEST_F(PokerGame, AnteIsCutToTheHumansCashAndTheBetToTheLimits)
{
    start(8);
    settleCommands();
    cmt_Wait(cm_RequestPay(-1, human->id, eval_CurrentMarket(), eval_GetGeld(human) - 3));
    ASSERT_EQ(eval_GetGeld(human), 3);
    game.opener = 1;
    game.bet = 50;
    // States 0 and 1. Both opponents put in the full 50 and the human his last 3, so the pot comes
    // to 103.
    poker_Step();
    poker_Step();
    EXPECT_EQ(game.players[0].paid, 3);
    EXPECT_EQ(game.pot, 2 * 50 + 3);
    settleCommands();
    EXPECT_EQ(eval_GetGeld(human), 0);

    // The bet the screen writes when the human opens stays within the table's limits.
    for (int32_t written : {-500, 1 << 30}) {
        start(9);
        game.opener = 0;
        poker_Step();
        // Written between the steps of states 0 and 1; the second step pulls it into the limits,
        // -500 up to the minimum bet and 1 << 30 down to the base stake.
        game.bet = written;
        poker_Step();
        EXPECT_EQ(game.bet, written < 0 ? game.minimumBet : game.baseStake);
        // The human's cash is at 0 by now, so the pot can count on the two opponents' stakes and
        // no more.
        EXPECT_GE(game.pot, 2 * game.minimumBet);
        settleCommands();
        EXPECT_GE(eval_GetGeld(human), 0);
    }
}

TEST_F(PokerGame, DrawsByIndexOnceTenCardsAreLeft)
{
    start();
    poker_Step();
    poker_Step();
    // Leave ten cards in the deck: the lowest ones go out.
    int inDeck = 0;
    for (const PokerKarte& k : poker_Deck)
        inDeck += k.holder == POKER_IN_DECK;
    int left = inDeck;
    for (int k = 0; k < POKER_CARDS && left > 10; ++k)
        if (poker_Deck[k].holder == POKER_IN_DECK) {
            // Fifteen cards are in the deck after the deal, so the five lowest are taken out by
            // marking them swapped.
            poker_Deck[k].holder = POKER_SWAPPED;
            --left;
        }
    ASSERT_EQ(left, 10);
    // The count is kept apart from the holders, so it has to be set to match them by hand.
    game.cardsLeft = 10;
    int first = -1;
    for (int k = 0; k < POKER_CARDS && first < 0; ++k)
        if (poker_Deck[k].holder == POKER_IN_DECK)
            first = k;
    const int old = game.players[0].cards[1];
    poker_SwapKarte(1);
    // With ten cards left the draw takes the lowest index still in the deck. The old card becomes
    // swapped rather than returning to the deck, so the count drops from 10 to 9.
    EXPECT_EQ(game.players[0].cards[1], first);
    EXPECT_EQ(game.players[0].lastSwapped, old);
    EXPECT_EQ(poker_Deck[old].holder, POKER_SWAPPED);
    EXPECT_EQ(poker_Deck[first].holder, 0);
    EXPECT_EQ(poker_Deck[first].faceUp, 0);
    EXPECT_EQ(game.cardsLeft, 9);
}
