// The production masters: the choice of the product, the marks of what it needs, the
// jobs handed to the free workers, then carts and trade. Four strategies share the
// scheme and differ in the goods they gather themselves.
#pragma once
#include <cstdint>

struct AiProdukt;
struct GebaeudeInst;
struct HeEvent;
struct ObjektInst;
struct Spieler;

enum : uint32_t { AI_MF_DROPPED = 0x100 };     // the current product was dropped this hour

// One job handed to the free workers.
struct AiJob {
    int32_t type;               // event type 4, 3, 8, 20, 21, 40 or 140
    Spieler* master;
    AiProdukt* entry;
    ObjektInst* storage;
    ObjektInst* second;         // or null
    int32_t jobs;
    int32_t workers;            // free workers of this evaluation
    int32_t index;              // jobs handed out so far
    int32_t assigned;           // workers given out so far, across the jobs
};

void ai_CalcMeisterProduktion(Spieler* master);
void ai_CalcMeisterSammler(Spieler* master);
void ai_CalcMeisterFriedhof(Spieler* master);
void ai_CalcMeisterZigeunerlager(Spieler* master);
// Takes the workers out of events of the type whose product is no longer marked.
void ai_ReleaseStaleJobs(Spieler* master, int type);
void ai_AssignJob(AiJob* job);
// Puts a person into an event (room the container) or, without event, takes him out
// of his action: the town view's change of a person's action.
void ai_ChangePlayerHE(GebaeudeInst* building, ObjektInst* room, int personIndex, HeEvent* event);
// Units of one batch of the goods (0 counts as 1).
int ai_BatchOf(int prot);
// The town market's stall takes a batch on top of the entry's stock.
bool ai_StallHasRoom(const AiProdukt& entry);
// The goods of a job event (type data), 0 none.
int ai_JobGoods(const HeEvent* event);
