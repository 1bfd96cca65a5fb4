// The office income between the holders of a level, in its least form: the relations
// to the other holders; and the events' seam to the offices, crimes and finders.
#include "politics/amt_income.h"

#include "ai/amt_contacts.h"
#include "events/hooks/pol_intrigue_hooks.h"
#include "politics/core/amt_commands.h"
#include "politics/core/amt_table.h"
#include "politics/core/gs_queries.h"
#include "screens/notify/msg_notify.h"
#include "world/cm_person.h"
#include "world/gm_records.h"

void amt_VerteileEinkommen(const Spieler* person, int level, int32_t amount)
{
    // The test keeps commands that would change nothing, or that name no council level, out of the
    // command queue.
    if (!person || level < 1 || level > 7 || amount == 0)
        return;
    Amt seats[AMT_SEATS];
    const int n = amt_GetBesetzteAemterOfLevel(level, AMT_SEATS, seats);
    // The person's own seat is passed over, so no relation to oneself is requested. One command
    // goes out per matching seat, and the relation changes only when that command is carried out.
    for (int i = 0; i < n; ++i)
        if (seats[i].holder != -1 && seats[i].holder != person->id)
            cm_RequestChangeRelation(person->id, seats[i].holder, amount, 1);
}

void pol_InstallIntrigue()
{
    PolIntrigueHooks& h = pol_IntrigueHooks;
    h.findChrInRange = amt_FindChrInRange;
    h.findBuilding = amt_FindBuilding;
    h.findOffenesAmt = amt_FindOffenesAmt;
    h.createKandidat = amt_CreateKandidat;
    h.initKandidat = [](Spieler* s, int office) { amt_InitKandidat(s, office); };
    h.offeneStraftaten = gs_GetOffeneStraftaten;
    // Callers must look at the result before reading the level: 0 means no person or no office, -1
    // an office without a table row or with a council below 1. The level is written only together
    // with 1.
    h.amtLevel = [](const Spieler* s, int* level) {
        if (!s || s->officeType == 0)
            return 0;
        AmtTyp row{};
        if (!amt_GetAemterOfSpieler(s, &row, nullptr) || row.council < 1)
            return -1;
        *level = row.council;
        return 1;
    };
    h.verteileEinkommen = amt_VerteileEinkommen;
    h.notifyPamphlet8381 = msg_NotifyPamphlet8381;
    h.notifyPamphlet8382 = msg_NotifyPamphlet8382;
    h.notifyPamphlet8383 = msg_NotifyPamphlet8383;
}
