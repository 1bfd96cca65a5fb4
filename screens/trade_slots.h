// The goods-slot tables that every store screen draws through: 16 goods slots, 8
// special slots, their rows and the 16 production rows, one static set (only one of
// these screens is open at a time). The updates fill them from a container, the draws
// keep their GUI objects between frames and touch them only when the model changed.
#pragma once
#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;

enum : int {
    TRADE_GOODS_SLOTS = 16, TRADE_SPECIAL_SLOTS = 8, TRADE_GOODS_ROWS = 4, TRADE_SPECIAL_ROWS = 2,
    TRADE_PROD_ROWS = 16, TRADE_RESERVE_OFFSET = 28,
};
// Price flags of a slot: bit 0 the sale price, bit 1 the purchase price.
enum : int { TRADE_PRICE_SALE = 1, TRADE_PRICE_PURCHASE = 2 };

struct GoodsSlot {
    int32_t goods;              // object prototype, 0 empty
    int32_t x, y;               // inside the drawing window
    int32_t icon, priceFrame, purchaseText, saleText, levelBar, attached;   // -1 none
    int32_t reserve, amount, capacity;
    bool placed;                // false: no row holds it, it is not drawn
    float progress;             // of the first production event for the goods
    // What the objects show, so an unchanged frame changes nothing.
    struct {
        int32_t goods, amount, reserve, capacity, pick, x, y, purchase, sale;
        bool interactive;
        float progress;
    } shown;
};

struct SlotRow {
    int32_t x, y;
    int32_t shownCount;         // -1 after a reset of the goods rows
    int32_t wantedCount;        // 0..4; below 2 the row is hidden
    int32_t shape;              // -1 none
};

struct ProductionRow {
    int32_t product;            // 0 empty row
    int32_t inputs[4];          // 0 none
    int32_t inputAmounts[4];    // -1 after a reset
    int32_t x, y;
    int32_t selectedInput;      // 0..3, -1 none
    int32_t window, productButton, statusIcon;
    int32_t statusGraphic;
    int32_t inputShapes[4];
    int32_t textWindow;
    int32_t producible, stock;
    int32_t state;              // 0 all enough, 1 some short, 2 some missing
    int32_t marks[4];           // ingredient marks 1869..1871, 0 none
    int32_t workers;
    float progress;
    int32_t shownFrame;         // product frame graphic drawn, -1 none
};

struct TradeSlotTables {
    GoodsSlot goods[TRADE_GOODS_SLOTS];
    GoodsSlot special[TRADE_SPECIAL_SLOTS];
    SlotRow goodsRows[TRADE_GOODS_ROWS];
    SlotRow specialRows[TRADE_SPECIAL_ROWS];
    ProductionRow prod[TRADE_PROD_ROWS];
    int32_t selectedInput;      // ingredient prototype, 0 none
};
extern TradeSlotTables trade_Slots;

// Changes made to GUI objects by the draws (creations, settings, moves, deletions).
extern int64_t trade_GuiTouches;

// Row layouts: the slots of each row (0 for a row not used). A count outside its
// table is clamped to it.
void trade_StorageGoodsRows(int count, int32_t out[TRADE_GOODS_ROWS]);
void trade_StorageSpecialRows(int count, int32_t out[TRADE_SPECIAL_ROWS]);
void trade_GeneralRows(int count, int32_t out[TRADE_GOODS_ROWS]);
// Reserve quarters as stored: outside 0..4 they count as 0.
int trade_ReserveQuarters(const ObjektInst* stack);
// The reserve of a capacity at the stored quarters.
int32_t trade_ReserveOf(int32_t capacity, int quarters);
// The price text's amount of goods at a building: purchase (taken out) or sale.
int32_t trade_SlotPrice(const GebaeudeInst* building, int goods, bool purchase);
// The progress 0..1 of the first production event at the building for the goods.
float trade_SlotProgress(const GebaeudeInst* building, int goods);

void trade_ResetSlots();
// Each returns whether an input icon of its slots holds a pick.
bool trade_UpdateGoodsSlots(GebaeudeInst* building, ObjektInst* storage);
bool trade_UpdateMarketSlots(GebaeudeInst* building, ObjektInst* container);
bool trade_UpdateCatalogSlots(ObjektInst* container, ObjektInst* catalogue);
void trade_DrawGoodsSlots(int32_t form, int32_t window, bool interactive, GebaeudeInst* building);
void trade_DrawMarketSlots(int32_t form, int32_t window, bool interactive, GebaeudeInst* building,
                           ObjektInst* container);
void trade_DrawCatalogSlots(int32_t form, int32_t window, bool interactive, GebaeudeInst* building);
void trade_DrawSlot(int32_t form, int32_t window, GoodsSlot* slot, bool interactive, int priceFlags,
                    GebaeudeInst* building);
