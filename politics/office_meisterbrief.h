// The master-letter screen of a building's owner.
#pragma once

struct GebaeudeInst;

void office_ShowMeisterbrief(GebaeudeInst* building);
