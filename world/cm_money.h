// Builders of the money commands: payments with and without cover.
#pragma once
#include <cstdint>

enum { CM_PAY_CHECKED = 15, CM_PAY = 16 };

// Payment of an amount of a city's currency from the payer to the receiver
// (identifiers; -1 none; the placeholders -2, -3 and -4 are resolved at
// execution). The checked payment fails when the payer holds less; the other
// lets his money go below zero. The slot, or -1.
int cm_RequestPayChecked(int32_t receiver, int32_t payer, int city, int32_t amount);
int cm_RequestPay(int32_t receiver, int32_t payer, int city, int32_t amount);
