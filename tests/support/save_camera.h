// A test-written save's town camera: the person's saved view moved so that a building
// stands where the default view shows the market place.
#pragma once
#include <string>

struct GebaeudeInst;
struct Spieler;

// Writes the person's saved camera (place, turn, zoom) over the building; false with the
// error when the building has no place in the town or the person no extra record.
bool sc_CameraOver(const Spieler* person, const GebaeudeInst* building, std::string* error);
