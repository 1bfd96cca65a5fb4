/*
 * Keeps the alchemist offer deck and moves it to and from a savegame as an 85-byte section: 22
 * bytes of positions, deal index and seed, then three offers of 21 bytes. Load and check share one
 * reader that fills a local deck, so the global deck changes only once the whole section has been
 * read. ahm_InstallSaveSection enters the three functions in ls_Hooks, through which the savegame
 * code reaches them.
 */
#include "politics/ahm_offers.h"

#include "world/save/ls_hooks.h"
#include "world/save/ls_io.h"

AhmOfferDeck ahm_Offers = {};
void (*ahm_ReshuffleHook)() = nullptr;

namespace {

bool readSection(VfsFile* f, AhmOfferDeck& d)
{
    LsR r(f);
    d.firstPos = r.i32();
    d.firstStride = r.i32();
    d.familyPos = r.i32();
    d.familyStride = r.i32();
    d.deal = r.i32();
    d.seed = r.u16();
    for (AhmOffer& o : d.offer) {
        o.taken = r.i32();
        o.firstName = r.i32();
        o.familyName = r.i32();
        r.bytes(o.skills, 4);
        o.age = r.u8();
        o.recipe = r.i32();
    }
    if (!r.ok)
        ls_Refuse("ahm_fio_LoadAngebote", "the alchemist offers section ends early");
    return r.ok;
}

int save(VfsFile* f) { return ahm_fio_SaveAngebote(f); }
int load(VfsFile* f) { return ahm_fio_LoadAngebote(f); }
int check(VfsFile* f) { return ahm_fio_CheckAngebote(f); }

}  // namespace

int ahm_fio_SaveAngebote(VfsFile* f)
{
    const AhmOfferDeck& d = ahm_Offers;
    LsW w(f);
    w.i32(d.firstPos);
    w.i32(d.firstStride);
    w.i32(d.familyPos);
    w.i32(d.familyStride);
    w.i32(d.deal);
    w.u16(d.seed);
    for (const AhmOffer& o : d.offer) {
        w.i32(o.taken);
        w.i32(o.firstName);
        w.i32(o.familyName);
        w.bytes(o.skills, 4);
        w.u8(o.age);
        w.i32(o.recipe);
    }
    return w.ok ? 1 : 0;
}

int ahm_fio_LoadAngebote(VfsFile* f)
{
    AhmOfferDeck d{};
    if (!readSection(f, d))
        return 0;
    // The deck is stored before the hook runs, because the reshuffle takes its seed from
    // ahm_Offers.
    ahm_Offers = d;
    if (ahm_ReshuffleHook)
        ahm_ReshuffleHook();
    return 1;
}

int ahm_fio_CheckAngebote(VfsFile* f)
{
    AhmOfferDeck d{};
    return readSection(f, d) ? 1 : 0;
}

void ahm_InstallSaveSection()
{
    ls_Hooks.section[LS_SEC_ANGEBOTE] = LsSection{save, load, check};
}

void ahm_RemoveSaveSection()
{
    ls_Hooks.section[LS_SEC_ANGEBOTE] = LsSection{};
}
