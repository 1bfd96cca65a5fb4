// A person's solvency, the running credits of persons and banks, a bank's credit
// offers and the share of a clamped sale price. The wealth sum itself is
// gm_GetPersonWealth (eval_price.h).
#pragma once
#include <cstdint>

struct GebaeudeInst;

enum : int { GM_CREDITS_MAX = 9, GM_HE_KREDIT = 35, GM_BANK_OFFERS = 12 };

// One credit offer: amount (0 empty, -1 taken), term, interest.
struct GmKreditAngebot {
    int32_t betrag;
    int32_t laufzeit;
    int32_t zins;
};

// 1 when the person (index) counts as unable to pay the amount, else 0. A human in
// debt has a share collected from his assets first.
int gm_CheckPleite(int index, int32_t amount);
// The live credit events (type 35) the person has taken, optionally only from the
// bank; their handles, the count (at most 9).
int gm_ListCredits(int index, const GebaeudeInst* bank, uint32_t out[GM_CREDITS_MAX]);
// The credits given by the banks that the user runs, optionally one bank and one
// borrower (0xffff any).
int gm_ListCreditsOf(int userIndex, const GebaeudeInst* bank, int borrowerIndex, uint32_t out[GM_CREDITS_MAX]);
// Three offers of the bank to the borrower (index): 3 when produced, 0 when none. For
// the local human they are stored in the bank by a delta command; before day 6 an
// empty computer-run bank is refilled by a payment command.
int gm_CreditOffers(int borrowerIndex, GebaeudeInst* bank, GmKreditAngebot out[3], int count);
// 5, 10 or 15 per cent (type 1, 2, 3; else 0) of the price clamped to 32000..256000,
// truncated, plus 0.5.
float gm_ClampSalePrice(int32_t price, int type);
