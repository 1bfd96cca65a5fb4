// The population step of a round: ageing, old rivals leaving, town children growing
// into rivals, new rivals; and random persons made from two model persons.
#pragma once
#include <cstdint>

// Round end on the machine that does the round's global work: kind 18 becomes 8,
// every living person ages a year, then gm_EinwohnerRunde.
void gm_BevoelkerungRunde();
// Old rivals leave, orphaned town children leave or become rivals, and new rivals are
// created so that about 40 computer-run persons live.
void gm_EinwohnerRunde();
// A new person (kind 0) whose parents are two random grown persons; 0xffff when no
// two were found. Changes the model directly (for executors).
uint16_t gm_NewNpcZufall(int age);
