// The goods suites' model.
#include "tests/goods/goods_fixture.h"

#include <cstdio>
#include <cstring>

#include "tests/support/command_layer.h"
#include "tests/support/proto_writer.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_storage.h"
#include "world/init_city.h"
#include "world/init_scene.h"

namespace {

// Sets up the goods tests' model in a fixed order: the command layer, the model from adjusted
// prototypes, city 0 with its currency, the markets with three traded rows, and last the town.
// gf_Build gives false when the model or the town cannot be set up. The lookup helpers read the
// global model it leaves behind, so they need a successful build first.
ProtoFiles protos()
{
    ProtoFiles p = ProtoFiles::standard();
    p.setObj(GF_RING, 8, "RING");
    ObjektProt& brett = p.obj[PW_BRETT];
    brett.zutat[0] = PW_HOLZ;
    brett.zutatMenge[0] = 2;
    brett.zutat[1] = 0;
    brett.losGroesse = 1;
    return p;
}

// A row the market already has stays as it is. Otherwise the slot is overwritten whole, so the
// caller must pass one that is free.
void ensureRow(int prot, int slot)
{
    if (gm_GetMarktRaum(0, prot))
        return;
    MarktZeile& z = Maerkte[0].zeile[slot];
    std::memset(&z, 0, sizeof z);
    z.ware = static_cast<uint16_t>(prot);
    z.preis = 10.0f;
}

}  // namespace

bool gf_Build(TinyTown* town)
{
    cmt_Open();
    if (!tt_OpenModel(protos()))
        return false;
    std::memset(CityTab, 0, sizeof CityTab);
    std::snprintf(CityTab[0].name, 32, "Hafen");
    CityTab[0].waehrung = PW_GELD;
    init_StadtIndex = 0;
    gm_InitMaerkte();
    ensureRow(PW_HOLZ, 80);
    ensureRow(PW_BRETT, 81);
    ensureRow(GF_RING, 82);
    // The two lookups serve as checks: a town without a store or a cart load fails the build.
    return tt_Build(town, 1234) && gf_Store(*town) && gf_Load(*town);
}

void gf_BuildForLockstep()
{
    TinyTown t;
    gf_Build(&t);
}

ObjektInst* gf_Store(const TinyTown& t)
{
    return gm_FindInBaum(gm_FirstObjekt(t.werkstatt), PW_LAGER);
}

ObjektInst* gf_Load(const TinyTown& t)
{
    return t.karren ? gm_FindInListe(gm_ListOf(t.karren), PW_KARRENGROESSE) : nullptr;
}

ObjektInst* gf_Stack(int32_t thing, int prot)
{
    return gm_FindInListe(gm_ListOfId(thing), prot);
}

int32_t gf_Menge(int32_t thing, int prot)
{
    ObjektInst* o = gf_Stack(thing, prot);
    // A missing stack and a stack of zero read alike here; gf_Stack tells them apart.
    return o ? o->menge : 0;
}

MarktZeile* gf_Row(int prot)
{
    return gm_GetMarktRaum(0, prot);
}

int32_t gf_Geld(uint16_t person)
{
    return gf_Menge(SpielerTab[person].id, PW_GELD);
}
