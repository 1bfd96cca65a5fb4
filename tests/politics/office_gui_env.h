// The office screens' graphics file and forms for the suites that open them: the
// fixture's graphics with the favour slider at 1090, the placeholder portrait 1275,
// the council buttons 1417-1433, the row frame 1498, the person button 1499 and the
// status icons 1737-1747; the forms special\\amt1 to amt3, amtinfo, tagesordnung and
// Gesetze\\Auswahl2.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

std::vector<uint8_t> ofg_BuildGfx();
// Under dir/forms; false when one is not written.
bool ofg_WriteForms(const std::string& dir);
