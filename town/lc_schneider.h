// The tailor's workroom (room 670): the gossip with a chosen person.
#pragma once
#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;
struct Spieler;

// The player's mark in the action flag word: he has gossiped; the change of round clears it.
enum : uint32_t { LC_GOSSIP_HEARD = 0x20000 };

// The gossip contact: the mark's message, or the person chooser with the chat.
void lc_Plausch(GebaeudeInst* building, ObjektInst* room);
// The chat with the chosen person; 1 when the player heard the crimes.
int lc_PlauschMit(Spieler* person);
// How many of the found crimes the chat tells: at most the building's gossip value
// (production value of kind 36) + 1, 1 without a building.
int lc_GossipCrimes(GebaeudeInst* shown, int found);
// What a confirmed chat sends: each told crime as the player's evidence, an action
// point from the player and one from the person (a computer person too), the player's
// mark, and the message boxes (the person's too when he is a human player).
void lc_SendGossip(const Spieler* me, const Spieler* person, const int32_t* crimes, int told);
