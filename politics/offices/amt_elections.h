// The councils' decisions between two rounds: the session planning, the tests the
// council session asks, the decision by the computer members' votes and the reset
// of every council seat and application afterwards. Run on the machine that does
// the round's global work; every change goes by office or delta command, each
// waited for before the next.
#pragma once
#include <cstdint>

struct Amt;

// Decides the councils that need no session; 1 when at least one needs one.
int amt_PlanSitzungen();
// 1 when council 1..6 has a pending matter in which a present human takes part.
int amt_NeedsSitzung(int council);
// 1 while the record's deposition motion stands (a present, living challenger who
// sits in the council against a living holder).
int amt_IsAbsetzungGueltig(int council, const Amt* record);
// Decides the motions, then the elections, of the records by the computer votes.
// A record whose live seat is no longer in state 2 or 3 is not decided again.
void amt_ExecWahlen(int council, int count, const Amt* records);
// Every council seat held or open, every application cleared.
void amt_ResetAemterStatus();
