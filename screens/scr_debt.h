// Debt collection: an amount raised from a debtor for a payee, his cash first, then
// the goods in his buildings' stores sold at half price.
#pragma once
#include <cstdint>

// The cash paid plus the value of the goods sold (payee and debtor by identifier and
// index). What neither raises is taken as debt when no goods were sold.
int32_t gm_CollectDebt(int32_t payeeId, int debtorIndex, int32_t amount, int textId);
// Fills the person model's collection entry.
void scr_InstallDebt();
