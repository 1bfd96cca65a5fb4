// The equipment of the guards', thieves' and robbers' men: the two ladders of goods,
// one better piece planned for each man within the allowance, and pieces handed out
// from the storage.
#pragma once
#include <cstdint>

struct ObjektInst;
struct Spieler;

// Appends the ladders' goods to the raw-material table (priced on the town market,
// stock and room of the storage, rank 129) and adds the goods on the way.
void ai_BuildAusruestungTabelle(Spieler* master, ObjektInst* storage);
// Plans one better piece per man, keeps to what offers exist and cuts the purchases
// to the allowance, ladder A first.
void ai_PlanAusruestung(Spieler* master, ObjektInst* storage, int32_t allowance);
// Hands the next piece up from the stock to each present man, in slot order, until a
// man without any piece.
void ai_MeisterBewaffnen(Spieler* master, ObjektInst* storage);
// The object kind of the ladders' goods: the game model's weapons (kind 8).
enum : int { AI_EQUIPMENT_KIND = 8 };
// A man's piece: the first object of that kind he carries; null none.
ObjektInst* ai_EquipmentPiece(Spieler* man);
// The goods after this one on its ladder, 0 for the last or one on no ladder.
int ai_NextEquipment(int goods);
