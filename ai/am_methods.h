// The callbacks of the methods by which computer persons better themselves: talents,
// careers, purchases, homes and workshops, the town's buildings and offices. Plans
// send nothing; acts change shared state only by command.
#pragma once
#include <cstdint>

// Declares callbacks that work in pairs around two parameter blocks. A plan fills the blocks and
// answers with the number of the method to run, or 0 when it found no step; the act of that method
// then reads them. The number can belong to another pair, as when the application plan ends in an
// office privilege, so a caller must follow the returned number and not the plan it asked. Some
// methods also have a score, which writes a short and a long value before any plan is chosen.
struct Spieler;
struct AmParamBlock;

// Talents, education and careers (am_talent.cpp)
int am_PlanBildung(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActBildung(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
int am_PlanBildungBeruf(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActBildungBeruf(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
int am_PlanMedicus(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActMedicus(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
int am_PlanBuergerrecht(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActBuergerrecht(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
int am_PlanApsSparen(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActApsSparen(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
int am_ScoreChangeProfession(float* shortScore, float* longScore, int slot, Spieler* p, int sub, AmParamBlock* b1,
                 AmParamBlock* b2);
int am_PlanChangeProfession(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActChangeProfession(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
int am_ScoreBerufsausbildung(float* shortScore, float* longScore, int slot, Spieler* p, int sub, AmParamBlock* b1,
                 AmParamBlock* b2);
int am_PlanBerufsausbildung(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActBerufsausbildung(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
int am_PlanStudium(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActStudium(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);

// Purchases and repair (am_purchase.cpp)
int am_PlanObjektKaufen(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActObjektKaufen(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
int am_PlanObjektKaufenMarkt(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActObjektKaufenMarkt(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
int am_PlanRaumKaufen(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActRaumKaufen(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
int am_PlanRepairBuilding(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActRepairBuilding(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);

// Residences, workshops and credit (am_homes.cpp)
int am_PlanWohnsitzKaufen(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
// Needs a building in block 1 that still has a sale offer; block 2 is not read.
int am_ActWohnsitzKaufen(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
// Answers 17, or 51 when a credit has to come first.
int am_PlanWohnsitzBauen(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
// Block 1 names the prototype. A building in block 2 turns the step into an enlargement.
int am_ActWohnsitzBauen(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
// Answers with the method that buys the part, so the act declared next sends nothing.
int am_PlanWohnsitzUpgraden(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActWohnsitzUpgraden(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
// Answers 19 for a workshop, 17 when the residence has to come first, or 51 for a credit.
int am_PlanBetriebBauen(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
// Takes three shapes: a building with an offer, a prototype with a building to enlarge, or a
// prototype alone with its site.
int am_ActBetriebBauen(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
// Accepts only requester 0 with sub-request 0 and an empty block 1.
int am_PlanBetriebUpgraden(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActBetriebUpgraden(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
// Serves only requesters 16, 17 and 19, with the missing amount in b of block 1.
int am_PlanKreditNehmen(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
// Answers 0 even after sending the credit, so the result does not tell success from failure.
int am_ActKreditNehmen(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);

// Town buildings of office holders (am_town_buildings.cpp)
int am_ScoreBuergermeister(float* shortScore, float* longScore, int slot, Spieler* p, int sub, AmParamBlock* b1,
                 AmParamBlock* b2);
int am_PlanBuergermeister(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActBuergermeister(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
int am_PlanBaumeister(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActBaumeister(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
int am_PlanBuergermeisterUpgrade(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActBuergermeisterUpgrade(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
int am_PlanBuergermeisterRathaus(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActBuergermeisterRathaus(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
int am_ScoreUpgradeZunft(float* shortScore, float* longScore, int slot, Spieler* p, int sub, AmParamBlock* b1,
                 AmParamBlock* b2);
int am_PlanUpgradeZunft(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActUpgradeZunft(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
int am_PlanBuergermeisterKerker(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActBuergermeisterKerker(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);

// Offices, privileges, guilds and the regulars' table (am_office.cpp)
int am_ScoreAmtsbewerbung(float* shortScore, float* longScore, int slot, Spieler* p, int sub, AmParamBlock* b1,
                 AmParamBlock* b2);
// Answers 10 for an application, 39 for a privilege used instead, or the method that obtains the
// title he lacks.
int am_PlanAmtsbewerbung(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
// Needs the office type in a of block 1 and the apply hook; without the hook it answers 0.
int am_ActAmtsbewerbung(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
// Clears block 1 before it chooses, so what the caller put there is lost.
int am_PlanUseAmt(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActUseAmt(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
int am_PlanUsePrivs(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActUsePrivs(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
// Can answer 53 for doing nothing, which still has to be carried out to close the matter for the
// person.
int am_PlanStammtisch(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActStammtisch(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
// The three guild plans need the permission hook to answer exactly 1 for levels 1, 2 and 3 in
// turn.
int am_PlanZunftPreismanipulation(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActZunftPreismanipulation(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
int am_PlanZunftAufruhr(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActZunftAufruhr(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
// Block 1 comes back with a person for guild office 30 and with a council level for 31 to 33.
int am_PlanZunftLevel3(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActZunftLevel3(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);

// The support of "Zunft Level 3": a person or null; a council level 1..6 or 0.
Spieler* am_FindLeastFavouredVoter(const Spieler* p);
// Looks for a level whose holders stand low in the person's favour; 0 when none was found.
int am_FindDislikedCouncilLevel(const Spieler* p);
// Looks for a level whose holders favour one another; 0 when none was found.
int am_FindAgreeingCouncilLevel(const Spieler* p);
