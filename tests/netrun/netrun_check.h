// Reads the network saves a machine wrote, in this process, through the reader the
// server uses for a savegame's model part, and digests the model they hold.
#pragma once
#include <cstdint>
#include <string>

#include <vector>

// A human player of a save as the game model holds him.
struct NrPlayer {
    std::string first, family;
    int crest = 0;          // graphic 1434..1441
    int profession = 0;     // profession code
    bool operator==(const NrPlayer&) const = default;
};

struct NrDigests {
    uint64_t sav = 0, srv = 0;
    int humans = 0;         // human players (kinds 6 and 7) the .SAV holds
    std::vector<NrPlayer> players;  // those players, in table order
    int minutes = -1;       // the .SAV's time of day, hours x 60 + minutes
};

// data: the machine's data folder (ending in '/'); name: the save's file name
// without extension under gamedata/network. False with the reason in why.
bool nr_LoadDigests(const std::string& data, const std::string& name, NrDigests* out, std::string* why);
// The first shared value in which the two machines' files differ ("" when none):
// table, record, field.
std::string nr_FirstDifference(const std::string& dataA, const std::string& dataB, const std::string& file);
