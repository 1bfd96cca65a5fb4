/*
 * Holds the single new-player record, all zero at program start.
 */
#include "app/new_player.h"

NewPlayerRecord main_NewPlayer = {};
