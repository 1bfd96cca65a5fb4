// The start of a network game: the chosen client sends the town's network start file
// or the network savegame, every client loads it, creates and pays its own player, and
// the sender populates the town for everybody.
#pragma once

enum : int { INIT_NET_OK = 0, INIT_NET_SEND_FAILED = 1, INIT_NET_RECEIVE_FAILED = 2 };
// Role flag of type 4: every player may continue.
enum : unsigned { INIT_NET_CONTINUE = 0x4 };

// A new network game from the town's start file "gamedata/cities/<town>.NET" (the town
// "AUGSBURG" when empty or null). A town name that is no plain name is refused with a
// log line before anything changes (result 1); without a connection the result is 2.
int init_StartNetworkCity(const char* town);
// A network game from "gamedata/network/<name>.SAV" (its server part ".SRV" is sent);
// a name that is no plain name, or no connection, is refused with a log line (result 1),
// nothing changed.
int init_LoadNetworkGame(const char* name);
// A status line on the loading form.
void init_ShowStartText(const char* text);
