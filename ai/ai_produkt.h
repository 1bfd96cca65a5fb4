// The two scratch tables of the master under evaluation: what his workshop makes
// (products) and what it needs or deals in (raw materials). One pair for the whole
// program, meaningless outside one evaluation; nothing in them is saved or sent.
// The strategies that rebuild them join with the masters; the helpers of the
// scheduler read and mark them.
#pragma once
#include <cstdint>

enum { AI_PRODUKTE = 32, AI_ROHSTOFFE = 128, AI_UNRANKED = 33 };

// Flags of both tables.
enum : uint32_t {
    AI_F_NEEDED = 0x2,          // needed by a chosen product
    AI_F_NOT_FOR_SALE = 0x4,    // intermediate or gathered good
    AI_F_PRODUCE = 0x8,         // start production of this entry
    AI_F_SHORT = 0x10,          // replenish by gathering, searching or mining
    AI_F_HERB = 0x20,           // gathered by herb collecting
    AI_F_IN_HOUSE = 0x40,       // both a product and an input of the workshop
    AI_F_REMOTE_BUY = 0x80,     // trader: bought at a remote trading post
    AI_F_REMOTE_SELL = 0x100,   // trader: sold at a remote trading post
    AI_F_ANIMAL = 0x200,        // gathered by animal catching
    AI_F_SEARCH = 0x400,        // good of the raw-material search
};

struct AiProdukt {
    int32_t product;            // goods prototype
    int32_t inputs[4];          // raw-material entries of the four input slots, -1 empty
    int32_t saleBuilding;       // trader only (building identifier, -1 none)
    int32_t saleContainer;      // trader only (object identifier, -1 none)
    float unitCost;             // -1e10 not yet computed
    float inputCost;            // per unit
    float timeFigure;
    float marketPrice;
    float profitRate;
    int32_t onTheWay;
    int32_t stock;
    int32_t freeRoom;
    int32_t tradeCounter;       // units to sell
    int32_t rank;               // AI_UNRANKED or the place in profit order
    int32_t saleAmount;         // trader only
    int32_t saleRoom;           // trader only
    uint32_t flags;
};

struct AiRohstoff {
    int32_t goods;              // goods prototype
    int32_t maker;              // product entry that makes it in-house, -1 bought
    int32_t source;             // building to buy from (identifier, -1 none)
    int32_t sourceContainer;    // trader only (object identifier, -1 none)
    int32_t unused;
    int32_t purchaseAmount;
    int32_t saleCount;          // the market trade's material sale count
    float unitPrice;            // -1e10 not yet computed
    float gain;                 // trader only
    int32_t onTheWay;
    int32_t stock;
    int32_t freeRoom;
    int32_t rank;
    int32_t traderPurchase;
    int32_t traderStock;
    uint32_t flags;
};

extern AiProdukt ai_Produkte[AI_PRODUKTE];
extern int ai_ProduktAnzahl;
extern AiRohstoff ai_Rohstoffe[AI_ROHSTOFFE];
extern int ai_RohstoffAnzahl;

// Both counts 0.
void ai_ClearProduktTabellen();
// A fresh entry as the rebuild appends one (no inputs, nothing known, unranked),
// or null when its table is full.
AiProdukt* ai_AddProdukt(int32_t product);
AiRohstoff* ai_AddRohstoff(int32_t goods);

struct Spieler;
struct ObjektInst;

// Rebuilds both tables for the master's workplace from its part holder (prototype 255:
// its children of amount above 1 are the products) and its storage (prototype 42).
void ai_BuildProduktTabelle(Spieler* master, ObjektInst* partHolder, ObjektInst* storage);
// Adds the goods of the workplace's running cart trips (type 11) to the entries'
// amounts on the way: the load not sold on the trip and the purchases planned.
struct GebaeudeInst;
void ai_AddTripsOnTheWay(const GebaeudeInst* work);
// Fills the cost fields of an entry once (inputs priced on the town market, 90 % when
// made in-house).
void ai_CalcProduktKosten(AiProdukt* entry);
// 1 when the entry can be made from stock (strict) or from stock, goods on the way,
// in-house makers and offers the budget reaches (lenient).
int ai_CanProduce(Spieler* master, AiProdukt* entry, int strict);
// Marks the inputs the entry needs and plans their purchase; always 1.
int ai_MarkInputs(Spieler* master, AiProdukt* entry);
// The nine herb and animal goods and the six goods of the raw-material search.
bool ai_IsGatheredGoods(int goods);
bool ai_IsHerbOrAnimalGoods(int goods);
// The entry of a goods, or null.
AiProdukt* ai_FindProdukt(int goods);
AiRohstoff* ai_FindRohstoff(int goods);
