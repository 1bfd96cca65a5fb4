// The private actions of computer persons: choosing a privilege of their own or of
// the person they blackmail, using it, their votes between candidates, the support
// functions of the intrigue methods and the four methods registered here.
#pragma once
#include <cstdint>

struct Spieler;
struct AmParamBlock;

// The plan block of a privilege choice: kind AIP_CHOSEN, a the privilege, b whose it
// is (3 own, 4 the victim's), c a count, d the law row a proposal names.
// The result block: kind 7 (a the target, b the value) or 17 (a the law row, b the
// value); kind 19 for a dark corner's evidence.
enum : uint8_t { AIP_CHOSEN = 16, AIP_K_GESETZ = 17, AIP_K_BEWEIS = 19 };
enum { AIP_OWN = 3, AIP_VICTIM = 4, AIP_PRIVILEGES = 58, AIP_NO_TARGET = 32 };

// The person's blackmail victim, or null.
Spieler* aip_FindVictim(const Spieler* person);
int aip_ChoosePrivateAction(int step, Spieler* person, int ignored, AmParamBlock* plan, AmParamBlock* result);
int aip_NpcChoose(int step, Spieler* person, int ignored, AmParamBlock* plan, AmParamBlock* result);
int aip_UsePrivateAction(Spieler* person, AmParamBlock* plan, AmParamBlock* result);
int aip_NpcUsePrivateAction(Spieler* person, AmParamBlock* plan, AmParamBlock* result);
// The chooser of one privilege (the lists' and the NPC choosers 4 and 8); 0 for a
// privilege without one.
int aip_RunChooser(int privilege, bool npc, Spieler* person, AmParamBlock* plan, AmParamBlock* result);
// A law proposal for the plan's row: result kind 17 with the row and the value.
int aip_ChooseLawProposal(Spieler* person, AmParamBlock* plan, AmParamBlock* result);

// 1 votes for the first, 0 for the second, 2 abstains; reason 1 or 2 (0 for a voter
// who is a candidate).
int aip_CompareFavour(const Spieler* voter, const Spieler* first, const Spieler* second, int* reason);
// The identifier of the preferred of four candidates (-1 empty slots), or -1.
int32_t aip_CompareFavour2(int officeNumber, const Spieler* voter, const int32_t candidates[4], float* best);

// Support functions of the methods "Drohen", "Pamphlete", "Anschwaerzen" and
// "Dunkle Ecke" (person, block 1, block 2).
int aip_ChoosePamphletTarget(Spieler* person, AmParamBlock* b1, AmParamBlock* b2);
int aip_ExecPamphlet(Spieler* person, AmParamBlock* b1, AmParamBlock* b2);
int aip_ChooseDrohen(Spieler* person, AmParamBlock* b1, AmParamBlock* b2);
int aip_ExecDrohen(Spieler* person, AmParamBlock* b1, AmParamBlock* b2);
int aip_ChooseAnschwaerzen(Spieler* person, AmParamBlock* b1, AmParamBlock* b2);
int aip_ExecAnschwaerzen(Spieler* person, AmParamBlock* b1, AmParamBlock* b2);
int aip_PrivDunkleEcke(Spieler* person, AmParamBlock* b1, AmParamBlock* b2);
int aip_ExecDunkleEcke(Spieler* person, AmParamBlock* b1, AmParamBlock* b2);
int aip_ChooseDunkleEcke(Spieler* person, AmParamBlock* b1, AmParamBlock* b2);
int aip_BuyDunkleEcke(Spieler* person, AmParamBlock* b1, AmParamBlock* b2);

// Method 37 "Spionage".
int am_PlanSpionage(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActSpionage(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);

// Methods 68 "Blutrache", 69 "Verfluchen", 70 "Theater" and 71 "Ehrerbietung".
int am_PlanBlutrache(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActBlutrache(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
int am_PlanVerfluchen(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActVerfluchen(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
int am_PlanTheater(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActTheater(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
int am_PlanEhrerbietung(int requester, Spieler* p, int sub, AmParamBlock* b1, AmParamBlock* b2);
int am_ActEhrerbietung(Spieler* p, AmParamBlock* b1, AmParamBlock* b2);
