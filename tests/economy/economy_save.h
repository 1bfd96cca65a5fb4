// What the client-run suites of the working economy read from a save of the real
// client: the save is loaded into this process's model by the demo tool's own load,
// the facts are copied out and the model is freed again.
#pragma once
#include <map>
#include <string>
#include <vector>

struct EconWorker {
    int id = 0;
    int workplace = 0;          // building identifier
    int workplaceProt = 0;
    bool atWorkToday = false;   // state flag 0x1000
    int eventType = 0;          // current action, 0 none
    bool figure = false;
    int figureBuilding = -1;    // where the figure stands, -1 the town
};

struct EconProduction {
    int building = 0, goods = 0;
    std::vector<int> workers;   // the event's participants whose current action it is
};

struct EconTrip {
    int cart = 0, person = 0;           // the transport's cart and the person it runs for
    int workshop = 0;                   // the cart's home building
    std::map<int, int> cargo;           // goods -> amount in the cart's hold
};

struct EconSave {
    std::string error;                  // empty when the save loaded
    int hour = 0, minute = 0;
    std::vector<EconWorker> workers;    // persons with a worker grade and a workplace
    std::vector<EconProduction> productions;
    std::map<int, int> stallStock;      // goods -> units in the market's stall stores
    std::map<int, int> events;          // event type -> running events
    std::vector<EconTrip> trips;        // transports (type 15) under way
    std::map<int, int> money;           // the masters' cash by person identifier
    std::map<int, std::map<int, int>> holds;   // cart -> its hold's goods and amounts
    std::vector<int> computerWorkshops; // producing workshops of computer masters (ids)
    std::map<int, int> computerTitles;  // computer persons (not servants): id -> social rank
    std::map<int, int> computerEvents;  // event type -> running events of computer persons
    int traderCarts = 0;                // carts at the trading offices
    int traderStores = 0;               // their storage areas
};

// dataFolder is the run's data copy, save the game's path below it.
EconSave econ_ReadSave(const std::string& dataFolder, const std::string& save);
