// What all methods share (which plan can serve which request) and the placeholder
// methods: the six "Dummy" methods and the two "(AP)" methods that never run.
#pragma once
#include <cstdint>

struct Spieler;
struct AmParamBlock;

// Whether method id's plan may serve a request (requester, sub-request code, block 1,
// the person). Methods outside the table serve nothing.
bool am_Accepts(int id, int requester, int sub, const AmParamBlock* block1, const Spieler* person);

// The prerequisite steps several plans share. They answer AM_PREREQ_MET when
// nothing is missing (the plan goes on), 0 when the plan is not possible, or the
// method a sub-plan found, whose blocks are then copied into b1 and b2.
enum { AM_PREREQ_MET = -1 };
// How a plan asks for the residence it lacks: block 1 kind 0 with share 0.66 (the
// education plans, bribery), kind 0 with share 0 (sabotage), or kind 5 naming the
// smallest residence prototype (beating, threats, pamphlets, denouncing).
enum AmResidenceAsk { AM_ASK_HOME_SHARE, AM_ASK_HOME_ANY, AM_ASK_HOME_SMALLEST };
// A residence, or for kind 3 (who owns none) the permission bit of his behaviour flags.
int am_NeedResidence(int self, Spieler* p, AmResidenceAsk ask, uint32_t permission, AmParamBlock* b1,
                     AmParamBlock* b2);
// An object of the room prototype (20, 21 or 23) in the residence; without a residence 0.
int am_NeedRoom(int self, Spieler* p, int roomProt, float share, AmParamBlock* b1, AmParamBlock* b2);

int am_PlanDummyUnversehrtheit(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActDummyUnversehrtheit(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
int am_PlanDummyBeruf(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActDummyBeruf(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
int am_PlanDummyVergnuegen(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActDummyVergnuegen(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
int am_PlanDummyRechtschaffenheit(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActDummyRechtschaffenheit(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
int am_PlanDummySicherheit(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActDummySicherheit(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
int am_PlanDummyFortpflanzung(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActDummyFortpflanzung(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
int am_PlanObjektKaufenAP(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActObjektKaufenAP(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
int am_PlanBetriebUpgradenAP(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActBetriebUpgradenAP(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
