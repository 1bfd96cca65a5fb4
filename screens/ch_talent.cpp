// The talent step of the character screens (least form).
#include "screens/ch_talent.h"

#include "base/random.h"
#include "world/cm_person.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

int ch_TalentStepMax(int value)
{
    // At talent 0 the largest step is 252 / 21 + 1 = 13, at 231 it is 2, at 250 it is 1. From 252
    // on it is 0.
    const int room = 252 - value;
    return room <= 0 ? 0 : room / 21 + 1;
}

void ch_RaiseTalent(int32_t personId, int talent)
{
    const Spieler* s = gm_GetSpieler(personId);
    if (!s || talent < 0 || talent > 4)
        return;
    const int v = s->attribut[talent];
    const int most = ch_TalentStepMax(v);
    if (most == 0)
        return;
    // The draw starts at 0, so the added 1 makes each raise count. The talent changes through the
    // command, not here.
    int step = 1 + rnd_Int(most);
    if (v + step > 252)
        step = 252 - v;
    cm_RequestAddTalent(s->id, talent, step);
}
