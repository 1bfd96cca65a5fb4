// The building and item helpers of the methods: plots and the build check, the build
// order, the next part of an upgrade, the wanted items a person carries and the goods
// prices of a workshop level.
#pragma once
#include <cstdint>

struct Spieler;
struct GebaeudeInst;
struct ObjektInst;
struct AmParamBlock;

// A free plot of the prototype's kind (a scene node), 0 for none.
uint32_t amt_ChooseBauplatz(const Spieler* person, int prot);
int amt_FindBauplatz(int requester, const Spieler* person, int sub, AmParamBlock* b1, AmParamBlock* b2,
                     bool wantPlot);
int amt_ExecGebaeudeBauen(const Spieler* person, const AmParamBlock* b1, const AmParamBlock* b2);
int amt_NextUpgradePart(int* part, int32_t* room, const GebaeudeInst* building);

struct AmtWantedItem {
    int32_t prot;
    int32_t amount;     // 0 not carried, -1 carried but blocked, else the amount
    int32_t id;         // -1 none
    ObjektInst* object;
};
struct AmtItemCounts {
    int carried, blocked, usable;
};
// The wanted items of entries[n] the person carries; activeEffects: the mask of his
// running item effects.
void amt_CheckItems(const Spieler* person, int n, AmtWantedItem* entries, AmtItemCounts* counts,
                    uint32_t activeEffects);

enum { AMT_GOODS = 10 };
struct AmtProduktPreise {
    int32_t gebProt;
    int32_t count;
    int32_t goods[AMT_GOODS];
    int32_t base[AMT_GOODS];
    int32_t market[AMT_GOODS];
    float ratio[AMT_GOODS];
    float average;
    int32_t highest, lowest;
};
int amt_GetProduktPreise(AmtProduktPreise* record);
// The produced-goods row of a building prototype (AMT_GOODS goods, 0 none), or null.
const uint16_t* amt_ProducedGoods(int gebProt);
