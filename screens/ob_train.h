// Whether a master's man may take a piece of equipment here. Least form: every goods
// with a prototype may be taken until the item screens decide it.
#pragma once

struct Spieler;

int ob_CanTrainHere(const Spieler* master, int goods);
