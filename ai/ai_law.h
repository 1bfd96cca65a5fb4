// The law proposals of computer persons: one handler per row of the law table,
// each deciding whether the person wants that row's value changed and to what.
#pragma once
#include <cstdint>

struct Spieler;

enum { AI_LAW_ROWS = 29 };

// (person, row index, out value) -> 1 with a proposal in out, 0 for none. The value
// may lie outside the row's range; the caller drops such values.
typedef int (*AiLawFn)(const Spieler* person, int row, int32_t* out);

int ai_GesetzVorschlag0(const Spieler* p, int row, int32_t* out);
int ai_GesetzVorschlag1(const Spieler* p, int row, int32_t* out);
int ai_GesetzVorschlag2(const Spieler* p, int row, int32_t* out);
int ai_GesetzVorschlag3(const Spieler* p, int row, int32_t* out);
int ai_GesetzVorschlag4(const Spieler* p, int row, int32_t* out);
int ai_GesetzVorschlag5(const Spieler* p, int row, int32_t* out);
int ai_GesetzVorschlag6(const Spieler* p, int row, int32_t* out);
int ai_GesetzVorschlag7(const Spieler* p, int row, int32_t* out);
int ai_GesetzVorschlag8(const Spieler* p, int row, int32_t* out);
int ai_GesetzVorschlag9(const Spieler* p, int row, int32_t* out);
int ai_GesetzVorschlag10(const Spieler* p, int row, int32_t* out);
int ai_GesetzVorschlag11(const Spieler* p, int row, int32_t* out);
int ai_GesetzVorschlag12(const Spieler* p, int row, int32_t* out);
int ai_GesetzVorschlag13(const Spieler* p, int row, int32_t* out);
int ai_GesetzVorschlag14(const Spieler* p, int row, int32_t* out);
int ai_GesetzVorschlag15(const Spieler* p, int row, int32_t* out);
int ai_GesetzVorschlag16(const Spieler* p, int row, int32_t* out);
int ai_GesetzVorschlag17(const Spieler* p, int row, int32_t* out);
int ai_GesetzVorschlag18(const Spieler* p, int row, int32_t* out);
int ai_GesetzVorschlag19(const Spieler* p, int row, int32_t* out);
int ai_GesetzVorschlag20(const Spieler* p, int row, int32_t* out);
int ai_GesetzVorschlag21(const Spieler* p, int row, int32_t* out);
int ai_GesetzVorschlag22(const Spieler* p, int row, int32_t* out);
int ai_GesetzVorschlag23(const Spieler* p, int row, int32_t* out);
int ai_GesetzVorschlag24(const Spieler* p, int row, int32_t* out);
int ai_GesetzVorschlag25(const Spieler* p, int row, int32_t* out);
int ai_GesetzVorschlag26(const Spieler* p, int row, int32_t* out);
int ai_GesetzVorschlag27(const Spieler* p, int row, int32_t* out);
int ai_GesetzVorschlag28(const Spieler* p, int row, int32_t* out);

// The handlers by row.
extern const AiLawFn ai_LawHandlers[AI_LAW_ROWS];
// The row's handler for the person; 0 for a row outside 0..28 or no person.
int ai_ProposeLaw(const Spieler* person, int row, int32_t* out);
