// The office commands: applications (68), office changes (69), seat swaps (92), the
// withdrawal of an absent person (part of 91), the removal of a dead or leaving
// person, and the computer candidates for open offices. Requests send commands; the
// checks and executors run on every machine and the server in command order.
#pragma once
#include <cstdint>

struct Spieler;

enum : int {
    AMT_BEWERBUNG_BYTES = 7, AMT_SET_BYTES = 15, AMT_TAUSCH_BYTES = 10, AMT_TAUSCH_KOSTEN = 6,
    AMT_NO_SEAT = 255, AMT_MODE_ALWAYS = 255, AMT_MODE_MOTION = 1, AMT_KANDIDAT_ART = 19,
};

// The group "Amtsbewerbung" with command 68: its slot, -1 when nothing was sent.
int amt_Bewerben(const Spieler* applicant, int type);
bool amt_CheckBewerbung(const uint8_t* block);
bool amt_ExecBewerbung(const uint8_t* block);

int amt_RequestAmtAction(int number, int32_t holderId, int32_t challengerId, int state, int mode);
int amt_RequestBesetzen(int number, int32_t personId, int mode);
int amt_OpenAmt(int number);
int amt_OpenAmtTyp(int type);
int amt_RequestAbsetzung(const Spieler* holder, const Spieler* challenger);
bool amt_CheckSetAmt(const uint8_t* block);
bool amt_ExecSetAmt(const uint8_t* block);

int amt_RequestSesselTausch(const Spieler* payer, const Spieler* a, const Spieler* b);
bool amt_ExecSesselTausch(const uint8_t* block);

void amt_WithdrawSpieler(int32_t personId, int32_t officeFlag);
bool amt_RemoveSpieler(int32_t personId);

struct AmtKandidatProfil {
    int alterMin, alterMax;
    int32_t geldMin, geldMax;
    int titelMin, titelMax;
    int gradMin, gradMax;
};
int amt_GetKandidatProfil(int type, AmtKandidatProfil* out);
int amt_CreateKandidat(int type);
int amt_InitKandidat(Spieler* person, int type);
