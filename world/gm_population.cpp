// The population step of a round and random new persons. Everything here computes on
// one machine and requests commands; only gm_NewNpcZufall changes the model (it runs
// inside executors, after their reseed).
#include "world/gm_population.h"

#include <cstddef>

#include "base/random.h"
#include "world/cm_delta.h"
#include "world/cm_exec.h"
#include "world/cm_figure.h"
#include "world/cm_hooks.h"
#include "world/cm_money.h"
#include "world/cm_person.h"
#include "world/cm_queue.h"
#include "world/gm_beruf.h"
#include "world/gm_leben.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/init_city.h"

namespace {

// Turns the town's population over once a round: children change kind, the living age, old rivals
// and parentless children leave, and new rivals fill the gaps. gm_BevoelkerungRunde ends by
// calling gm_EinwohnerRunde, and both work by requesting commands while they walk SpielerTab. The
// second therefore keeps its own head count and lowers it with each departure it asks for.
// gm_NewNpcZufall stands apart and makes its person directly through gm_NewSpieler.
constexpr float kVoll = 652.8f;     // 85 per cent of the table
constexpr int kTakt = 64;           // requests between two network steps

void netzSchritt()
{
    cm_ModelStep();
}

// Bounded as the market's waits are: a creation that never ends counts as failed.
int warte(int slot)
{
    return cm_WaitSlot(slot, 100000);
}

bool istKi(int art)
{
    return art >= 2 && art <= 5;
}

// A parent is gone when the id is -1, when no record is found for it, or when the record has kind
// GM_KIND_TOT.
bool fort(int32_t id)
{
    const Spieler* p = id == -1 ? nullptr : gm_GetSpieler(id);
    return !p || p->art == GM_KIND_TOT;
}

// Leaves the town: loses end life + 1.
void verlassen(const Spieler& s)
{
    // The cast drops the fraction, so an endLeben of 50.7 gives -51, which still outweighs the
    // 50.7.
    gm_AddLeben(s.index, -int32_t(s.endLeben + 1.0f));
}

void setzeArt(const Spieler& s, uint8_t art)
{
    cm_DeltaBegin(&s, s.id);
    cm_DeltaSet(1, 1, offsetof(Spieler, art), &art);
    cm_RequestSetValues();
}

// A created person: the result of a finished creation, or null.
Spieler* erzeugt(int slot)
{
    if (warte(slot) != CM_SUCCESS)
        return nullptr;
    return static_cast<Spieler*>(cm_GetCmdResult(slot));
}

// Counts the filled child slots and looks up the chance. No child gives 96, two give 40 and five
// give 0, which a roll starting at 1 can never stay under.
int modellChance(const Spieler& s)
{
    static const int kChance[6] = {96, 75, 40, 23, 9, 0};
    int n = 0;
    for (int32_t c : s.kinder)
        n += c != -1;
    return kChance[n];
}

}  // namespace

void gm_BevoelkerungRunde()
{
    int zaehler = 0;
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && s.art == GM_KIND_KIND_NEU) {
            setzeArt(s, GM_KIND_STADTKIND);
            ++zaehler;
        }
    for (int i = 0; i < GM_MAX_SPIELER; ++i) {
        // The promotions requested above count towards the first batch, and a step runs once the
        // counter has passed 64.
        if (zaehler > kTakt) {
            netzSchritt();
            zaehler = 0;
        }
        const Spieler& s = SpielerTab[i];
        if (s.index == GM_NO_SPIELER || s.lebt == 0 || !(s.art < 10 || s.art == GM_KIND_UNTOT))
            continue;
        // These values are copied before gm_AlterJahr because s refers to the live record, and the
        // test below needs the age from before the birthday.
        const int vorher = s.alter;
        const bool figur = s.hFigur != 0;
        const int32_t id = s.id;
        const bool frau = s.geschlecht == 1;
        const float wachstum = s.wachstum;
        zaehler += gm_AlterJahr(&s);
        // True only in the year a person grows up: with wachstum 16 it fires for the one whose age
        // was 15. Persons without a figure are passed over.
        if (float(vorher) == wachstum - 1.0f && figur) {
            cm_RequestChrSetModel(id, frau ? "magd_FRAU" : "stallbursche_MANN");
            ++zaehler;
        }
    }
    gm_EinwohnerRunde();
}

void gm_EinwohnerRunde()
{
    int n = 0;
    for (const Spieler& s : SpielerTab)
        n += s.index != GM_NO_SPIELER && s.lebt != 0;

    // Old rivals leave.
    for (const Spieler& s : SpielerTab) {
        if (s.index == GM_NO_SPIELER || s.lebt == 0 || s.art != AI_NPC)
            continue;
        const int grenze = 44 + rnd_Int(4);
        // Either age or a full town is enough to go, but holding or seeking an office, or a guild
        // office, keeps a rival in town.
        if ((s.alter >= grenze || float(n) >= kVoll) && !s.officeType && !s.appliedOffice && !s.guildOffice &&
            gm_IsEntbehrlich(&s)) {
            verlassen(s);
            --n;
        }
    }

    // Town children without parents.
    int neueRivalen = 0;
    for (const Spieler& s : SpielerTab) {
        if (s.index == GM_NO_SPIELER || s.art != GM_KIND_STADTKIND || s.lebt < 2 || !fort(s.vater) ||
            !fort(s.mutter))
            continue;
        // Above the limit a dispensable orphan leaves and the others stay as they are. At or below
        // it, those who are no longer minors become rivals with a stand of at least 2.
        if (float(n) > kVoll) {
            if (gm_IsEntbehrlich(&s)) {
                verlassen(s);
                --n;
            }
        } else if (!gm_IsMinderjaehrig(s.index)) {
            uint8_t art = AI_NPC;
            uint8_t stand = s.stand < 2 ? 2 : s.stand;
            cm_DeltaBegin(&s, s.id);
            cm_DeltaSet(1, 1, offsetof(Spieler, art), &art);
            cm_DeltaSet(1, 1, offsetof(Spieler, stand), &stand);
            cm_RequestSetValues();
            cm_RequestPay(s.id, -1, init_StadtIndex, (rnd_Int(2048) + 2048) * 64);
            ++neueRivalen;
        }
    }

    // Computer-run persons and those that carry an avatar.
    int ki = 0, avatare = 0;
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && s.lebt >= 2 && istKi(s.art)) {
            ++ki;
            avatare += s.avatar != 0;
        }
    bool avatarRivale = false;
    if (avatare < 6 && rnd_Int(4) == 0) {
        if (Spieler* neu = erzeugt(cm_RequestCreateChr(GM_KIND_AVATAR, -1, -1, 16 + rnd_Int(4), -1, 0, 0, 0))) {
            cm_RequestPay(neu->id, -1, init_StadtIndex, (rnd_Int(8192) + 10000) * 64);
            avatarRivale = true;
        }
    }
    // The limit is tested only here, so the avatar person above can be created in a full town too.
    if (float(n) > kVoll)
        return;

    const int c = ki + neueRivalen + (avatarRivale ? 1 : 0);
    // Below 30 half the gap to 40 is filled: 10 persons bring 15 new ones, 29 bring 5. From 30 to
    // 39 a small random number follows, and from 40 none.
    const int k = c < 30 ? (40 - c) / 2 : c < 40 ? 1 + rnd_Int(2) : 0;
    for (int i = 0; i < k; ++i) {
        const int beruf = gm_GetBerufCode(rnd_Int(12) + 1, rnd_Int(2) + 1);
        Spieler* neu = erzeugt(cm_RequestCreateChr(AI_NPC, -1, -1, 20, -1, beruf, 0, 2));
        if (!neu)
            continue;
        cm_RequestPay(neu->id, -1, init_StadtIndex, (rnd_Int(1024) + 1024) * 64);
        uint8_t amt2 = uint8_t(rnd_Int(12) + 10);
        cm_DeltaBegin(neu, neu->id);
        cm_DeltaSet(1, 1, offsetof(Spieler, highestOffice), &amt2);
        cm_RequestSetValues();
    }
}

uint16_t gm_NewNpcZufall(int age)
{
    int grenze = GM_MAX_SPIELER;
    const Spieler* modell[2] = {nullptr, nullptr};
    for (int m = 0; m < 2; ++m) {
        for (int versuch = 0; versuch < 16 && !modell[m]; ++versuch) {
            const int i = rnd_Int(grenze);
            const Spieler& s = SpielerTab[i];
            // An empty slot cuts the range by a quarter, 100 to 75 to 56, which steers later draws
            // to the front of the table. The smaller range also holds for the second model, and
            // the floor of 1 keeps the next draw from getting 0.
            if (s.index == GM_NO_SPIELER) {
                grenze = grenze * 3 / 4;
                if (grenze < 1)
                    grenze = 1;
                continue;
            }
            if (s.art < 6 && float(s.alter) >= s.wachstum && s.lebt != 0 && rnd_Int(256) + 1 < modellChance(s))
                modell[m] = &s;
        }
        if (!modell[m])
            return GM_NO_SPIELER;
    }
    return gm_NewSpieler(DUMMY_NPC, modell[0]->id, modell[1]->id, age, nullptr, 0, 0, 2);
}
