// The refusal checks over the person record, the money sums and the owner lookup.
#include "hud/hud_checks.h"

#include "hud/hud_box.h"
#include "world/eval_price.h"
#include "world/gm_records.h"
#include "world/gm_storage.h"

namespace {
enum {
    TEXT_ACTION_POINTS = 116, TEXT_MONEY = 117, TEXT_STORE_322 = 118, TEXT_STORE_277 = 119, TEXT_OWNER = 120,
    PROT_STORE_A = 322, PROT_STORE_B = 277,
};
}

int hud_CheckActionPoints(const Spieler* person, int32_t amount)
{
    // A zero amount passes before the person is looked at, so a null person is refused only for
    // other amounts. With 3 points and amount 5 the box names 5 and the answer is 0.
    if (amount == 0)
        return 1;
    if (person && gm_GetI32(person, SP_AKTIONSPUNKTE) >= amount)
        return 1;
    hud_MessageBox(TEXT_ACTION_POINTS, 0, {amount});
    return 0;
}

int hud_CheckCityMoney(const Spieler* person, int32_t amount, int city)
{
    if (amount == 0)
        return 1;
    if (person && gm_SumObjektMenge(gm_FirstObjekt(person), city) >= amount)
        return 1;
    hud_MessageBox(TEXT_MONEY, 0, {city});
    return 0;
}

int hud_CheckStoreMoney(const ObjektInst* store, const ObjektInst* root, int32_t amount, int city)
{
    if (amount == 0)
        return 1;
    if (root && gm_SumObjektMenge(gm_FirstChild(root), city) >= amount)
        return 1;
    // The store only chooses the wording; the money counted is what lies below root. A null store
    // or another prototype gets the general money text.
    const int text = !store ? TEXT_MONEY
                     : store->prot == PROT_STORE_A ? TEXT_STORE_322
                     : store->prot == PROT_STORE_B ? TEXT_STORE_277
                                                   : TEXT_MONEY;
    // The flag 0x4 lets this box close by itself after 500 ticks; the two checks above wait for
    // the player.
    hud_MessageBox(text, 0x4, {city});
    return 0;
}

int hud_NoteForOwner(const GebaeudeInst* building)
{
    const Spieler* owner = gm_FindPersonByThing(building);
    if (!owner || !(gm_GetU32(owner, SP_OWNER_FLAGS) & 1))
        return 0;
    // The box's own answer is dropped; the caller learns only that the owner condition held.
    hud_MessageBox(TEXT_OWNER, 0x100, {io_Person(owner->index)});
    return 1;
}
