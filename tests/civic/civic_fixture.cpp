/*
 * Builds the small town on which the civic tests run and gives them the means to set money and run
 * queued orders. cv_Build first defines the prototypes, then builds the base town, then places the
 * houses and the store objects that need those houses' ids. The pointers it keeps in CivicTown
 * refer to the global model. Ticks and person bar are globals too, so the build clears them.
 */
#include "tests/civic/civic_fixture.h"

#include "town/lc_civic.h"

#include <cstring>

#include "tests/support/command_layer.h"
#include "tests/support/proto_writer.h"
#include "town/sv_frame.h"
#include "town/sv_person_bar.h"
#include "world/cm_queue.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/init_city.h"

Spieler* CivicTown::me() const
{
    return &SpielerTab[t.spieler];
}

void cv_SetCash(Spieler* p, int32_t amount)
{
    // The old money goes first, so the amount replaces the cash instead of adding to it; zero or
    // less leaves no money object.
    gm_DelObjektByProt(gm_ListOf(p), PW_GELD);
    if (amount > 0)
        gm_AddObjekt(p->id, PW_GELD, amount);
}

void cv_Drain()
{
    // Five steps run even with an empty list, and 200 is the limit, so a list that never empties
    // cannot hang a test.
    for (int i = 0; i < 200 && (cm_SendListLength() > 0 || i < 5); ++i)
        cmt_Step();
}

void cv_Build(CivicTown* c, int32_t playerMoney)
{
    cmt_Open();
    ProtoFiles p = ProtoFiles::standard();
    for (int n : {277, 232, 322, 327, 328})
        p.setObj(n, 5, "KASSE");
    p.setObj(202, 5, "BERICHT");
    p.setObj(186, 2, "ZELLE");
    p.setObj(LC_SERMON_PROT, 2, "PREDIGT");
    p.setGeb(CV_G_DEN, 4, "DIEBE", 1);
    p.setGeb(CV_G_DEN2, 4, "DIEBE2", 2);
    p.setGeb(CV_G_KIRCHE, 20, "KIRCHE");
    p.setGeb(CV_G_WACHE, 19, "WACHE");
    p.setGeb(CV_G_ZUNFT, 23, "ZUNFT");
    p.setGeb(CV_G_KERKER, 6, "KERKER");
    tt_OpenModel(p);
    tt_Build(&c->t, 4711);
    CityTab[0].waehrung = PW_GELD;
    init_StadtIndex = 0;
    AktSpieler = c->t.spieler;
    c->priest = c->t.rivale;
    c->den = gm_NewGebaeude(CV_G_DEN, c->t.rivale);
    c->den2 = gm_NewGebaeude(CV_G_DEN2, c->t.rivale);
    c->kirche = gm_NewGebaeude(CV_G_KIRCHE, c->priest);
    c->wache = gm_NewGebaeude(CV_G_WACHE, c->t.spieler);
    c->zunft = gm_NewGebaeude(CV_G_ZUNFT, c->t.stadt);
    c->kerker = gm_NewGebaeude(CV_G_KERKER, c->t.stadt);
    c->treasury = gm_NewObjekt(c->t.rathaus->id, 277, 1);
    c->box = gm_NewObjekt(c->kirche->id, 232, 1);
    c->guildStore = gm_NewObjekt(c->zunft->id, 322, 1);
    gm_NewObjekt(c->kerker->id, 186, 1);
    // The first four bytes of ext hold the prisoner's id; -1 marks an empty cell.
    for (GebaeudeInst* d : {c->den, c->den2}) {
        const int32_t none = -1;
        std::memcpy(d->ext, &none, 4);
    }
    cv_SetCash(c->me(), playerMoney);
    std::memset(sv_Selected, 0, sizeof sv_Selected);
    sv_PlayerBar = SvPlayerBar{};
    for (SvBarRow& r : sv_PlayerBar.rows)
        r.person = SV_BAR_FREE;
}
