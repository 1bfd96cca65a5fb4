// What all methods share (which plan can serve which request) and the placeholder
// methods: the six "Dummy" methods and the two "(AP)" methods that never run.
#pragma once

struct Spieler;
struct AmParamBlock;

// Whether method id's plan may serve a request (requester, sub-request code, block 1,
// the person). Methods outside the table serve nothing.
bool am_Accepts(int id, int requester, int sub, const AmParamBlock* block1, const Spieler* person);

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
