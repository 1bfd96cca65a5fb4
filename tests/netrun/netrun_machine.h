// One machine of a network run: a folder with its own copy of the program, of the
// generated data set (every machine writes its network saves under its own data)
// and of game.INI; crun_Start runs it there with its own config folder and an
// input script.
#pragma once
#include <string>

struct NetrunMachine {
    std::string folder;     // ends in '/'
    std::string name;       // "host", "guest"
};

// Lays the machine out under root: data copied from the generated set, the menu
// forms and texts the network screens need added where the set lacks them, the
// program (and, for the host, the server library) beside game.INI. The player's
// names, crest and profession code go to [Network], the TCP port to [Network] and [Config].
bool nr_MakeMachine(const std::string& root, const std::string& name, bool host, int port, const char* first,
                    const char* family, int crest, int profession, NetrunMachine* out);
