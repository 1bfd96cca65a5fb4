// Lockstep harness: a server stand-in on the loopback address that answers the start
// handshake and relays records as the game server does; one-process runs that feed one
// game model a stream by loop-back or through TCP; and games of 2 to 8 machines, each
// its own process with its own command layer and TCP connection, against the stand-in
// executing every record on its own model first, as the server does. Digests are
// compared after every time command and a divergence is named by table, record, field.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "world/cm_record.h"

// ---- Server stand-in (polled, non-blocking, 127.0.0.1 on a free port) -------------
enum { LKS_HANDSHAKE_OK = 0, LKS_HANDSHAKE_BAD_MARKER = 1, LKS_HANDSHAKE_SILENT = 2 };
bool lks_ServerOpen(int handshakeMode = LKS_HANDSHAKE_OK);
void lks_ServerClose();
int lks_ServerPort();
// Accepts, receives, answers and relays, sends; one non-blocking pass.
void lks_ServerPump();
// Records the stand-in has relayed.
int lks_ServerRelayed();
// Raw bytes queued to the client in a connection slot (forged or malformed records).
void lks_ServerSendRaw(int slot, const void* bytes, int n);
// A whole record queued to a client as the server would relay it: its first
// length bytes, sender byte and slot as given.
void lks_ServerSendRecord(int slot, const cm_Command& record);

// Game mode (starting once the machines are connected): every record is executed on the live model first (identifiers and seeds
// stamped, placeholders per connection, groups judged, refused records back to their
// sender as type 2), then relayed; the stand-in's clock puts a time command after
// every clockEvery records (0 off); the attached commands of connection
// dropAttachedOf (-1 none) lose their continuation records.
struct GameTime;
void lks_ServerGame(bool on, int machines, int clockEvery = 0, int dropAttachedOf = -1);
int lks_ServerExecuted();
// Nothing waits for execution or sending.
bool lks_ServerIdle();
int lks_ServerConnections();
// A time command of the server itself, executed and sent to every connection.
void lks_ServerTime(const GameTime& time);
// Stops the clock of the game mode (before the final time: what that time's day
// change sends must not move the clock past it).
void lks_ServerStopClock();
// In a forked machine: drops the stand-in's sockets without closing the connections.
void lks_ServerForget();
// Game mode: system message 14 of a connection is held until every connection has sent
// one; then each is executed and relayed (the server's synchronisation).
void lks_ServerHoldSync(bool on);

// Connects the command layer to the stand-in and runs the start handshake;
// true when it succeeded. Every wait pumps the stand-in and advances the tick.
bool lks_Connect();
// One command step with the stand-in pumped between sending and receiving.
void lks_Step();

// Puts every record (retrying while the ring is busy) and steps until none
// is pending; the number of records that ended with failure.
int lks_RunStream(const std::vector<cm_Command>& stream);

// The state digest of the live model.
uint64_t lks_Digest();

// Full runs: the command layer opened fresh, setup() builds the model, then
// the stream runs by loop-back or through TCP; the final digest.
uint64_t lks_RunLoopBack(void (*setup)(), const std::vector<cm_Command>& stream);
uint64_t lks_RunTcp(void (*setup)(), const std::vector<cm_Command>& stream);

// ---- Snapshots and the divergence finder -----------------------------------------
// One shared value of the digest walk: fields of up to 8 bytes as they are, longer
// ones as a hash of their bytes.
struct LksValue {
    std::string table;
    int32_t record;
    std::string field;
    int n;
    uint64_t value;
};
std::vector<LksValue> lks_Snapshot();
// Empty when both are alike; else where they first differ:
// "table spieler record 5 field attribut: <nameA> 0x..., <nameB> 0x...".
std::string lks_FindDivergence(const std::vector<LksValue>& a, const std::vector<LksValue>& b,
                               const char* nameA, const char* nameB);

// ---- Games of several machines ---------------------------------------------------
enum { LKS_MAX_MACHINES = 8 };

// What a machine does besides playing its script, in its own process.
struct LksMachineHooks {
    // After the fork, before connecting: patch fields, set hooks.
    void (*start)(int machine) = nullptr;
    // Between command steps: what only this machine does (presentation draws ...).
    void (*local)(int machine) = nullptr;
    // True holds the machine's script in this step (pacing it by what it sees).
    bool (*hold)(int machine) = nullptr;
    // True: the machine neither sends nor receives in this step (a peer that stopped).
    bool (*mute)(int machine) = nullptr;
    // A resumed game, right after the machine loaded its save: "" or what is wrong.
    std::string (*loaded)(int machine) = nullptr;
};

struct LksGameOptions {
    int machines = 2;
    // Builds the model once; the machines and the server start from it. Returns the
    // identifiers of the human players, one per machine (machine k plays the k-th).
    std::vector<int32_t> (*setup)() = nullptr;
    // The stream machine k puts, in order. A record whose (unsent) previous field is
    // above 0 carries that many bytes of attached data.
    std::vector<cm_Command> (*script)(int machine, const std::vector<int32_t>& players) = nullptr;
    LksMachineHooks hooks;
    // The server's clock: a time command after every n records it executed (0 off).
    int clockEvery = 0;
    // Fault: the stand-in relays the attached commands of this machine without their
    // continuation records and does not execute them (-1 none).
    int dropAttachedOf = -1;
    // Seconds before the game is given up.
    int timeoutSeconds = 60;
    // Pause of a machine between its command steps, in microseconds.
    int pauseMicros = 150;
    // The stand-in holds synchronisation messages until every machine sent one.
    bool holdSync = false;
    // The real server instead of the stand-in: the hosting program (it loads the library
    // that lies beside it, as the client does) and the library are placed in
    // serverFolder with a game.ini; the folder holds the server's game data (game/data/)
    // and the start file "start.sav", which machine 0 (the host) sends. The machines join
    // the lobby, receive the game, and play while the server's clock runs at the
    // highest speed; scripts carry no time commands (only the server sends those). The
    // game ends after gameMinutes of its time steps and every machine is compared with
    // machine 0. serverHost null: the stand-in.
    const char* serverHost = nullptr;
    const char* serverLibrary = nullptr;
    std::string serverFolder;
    int gameMinutes = 40;
    // Real server: a machine that breaks the rules (its hooks act); its loss of the
    // connection ends it quietly and it is left out of the results (-1 none).
    int hostile = -1;
    // Real server: what the parent does once the host (machine 0) is in the lobby,
    // before the others come (raw lobby peers on the port), or before the host comes.
    // The host connects through its hosting program, so that the server sees it in its
    // own process.
    void (*afterHost)(int port) = nullptr;
    void (*beforeHost)(int port) = nullptr;
    // Real server: a machine puts its next command only once its last one has run (the
    // round trip alone, no queue behind it).
    bool oneAtATime = false;
    // Real server, a game that is saved: once its script has run, every machine puts one
    // marker (a type-0 record); right after the first time step that follows every
    // machine's marker, each machine saves "gamedata/network/<saveName>.SAV" and ".SRV"
    // in its own folder (lks_MachineFolder) as the client does for the host's save
    // request, writes the section map of the .SAV beside it (lks_WriteSectionMap), and
    // plays afterSave more time steps. gameMinutes is then not used.
    std::string saveName;
    int afterSave = 10;
    // Real server, a resumed game: the server starts for the saved game resumeName (set-up
    // mode 4; its town and its players from the header of machine 0's .SRV); the host sends
    // its .SRV and every machine loads its own .SAV (init_LoadNetworkGame) from its folder.
    std::string resumeName;
};

struct LksStep {
    int32_t tag, stunde, minute;
    uint64_t digest;
};

struct LksGameResult {
    bool finished = false;          // every machine reached the final time command
    std::string error;              // why not, when not
    std::vector<LksStep> server;    // the stand-in's model after every time command
    std::vector<std::vector<LksStep>> machines;
    std::vector<int> ownFailed;     // per machine: own records that ended with failure
    std::string divergence;         // empty when every machine agreed with the server
    int executed = 0;               // records the stand-in executed or refused
    bool hostileLost = false;       // the hostile machine lost its connection
    double seconds = 0;             // from the start of the machines to the last step
    double serverPeakMb = 0;        // the real server's host: its highest resident memory
    // Real server: each own command's time from its put to its execution on its machine
    // (milliseconds, every honest machine's), and the CPU time the hosting program (the
    // server's thread and the host's connection) used in the game.
    std::vector<double> latencyMs;
    double serverCpuSeconds = 0;
    // A saved game: the time step (index into the steps) after which every machine saved.
    // A resumed game: each machine's digest right after its load.
    int savedStep = -1;
    std::vector<uint64_t> loadDigest;
};

// The folder of machine k in a real server's folder: its own files (the saves; beside
// them the snapshots of the model as saved, "<name>.saved", as loaded, "<name>.loaded",
// and after each later time step n: "<name>.played.<n>", "<name>.resumed.<n>").
std::string lks_MachineFolder(const std::string& serverFolder, int k);
std::vector<LksValue> lks_ReadSnapshot(const std::string& file);

LksGameResult lks_PlayGame(const LksGameOptions& options);
// A real server's folder for the model as it is now: the game data written from the
// prototypes into dir/game/data/, the virtual file system rooted at dir, and the start
// file "start.sav" saved there (the save owners installed; beforeSave, when given,
// sets the model up once the offices and laws are installed). False when a step failed.
struct ProtoFiles;
bool lks_PrepareServerFolder(const std::string& dir, const ProtoFiles& protos, void (*beforeSave)() = nullptr);
// The end of a test with a real server's folder: the save owners removed, the virtual
// file system closed, and the folder removed unless the test failed (it is kept to be read).
void lks_EndServerFolder(const std::string& dir, bool failed);
// The text of the real server's log (serverFolder's "__server.log"), "" none.
std::string lks_ServerLog(const LksGameOptions& options);
// Success when the game finished, nothing diverged and every machine made as many
// steps as the server and ended on its digest; the failure names the machine.
::testing::AssertionResult lks_EndedEqual(const LksGameResult& r);

// ---- Scripted executors and streams ----------------------------------------------
// Until the catalogue's executors land, the harness registers its own for type 11
// (create a person: 16 id, 20 kind, 21 father, 25 mother, 29 age, 31 building,
// 35 profession, 36 servant kind, 37 gender, 38 seed) and type 21 (new object:
// 16 parent, 20 prototype, 22 31 data bytes, 53 id), where none is registered.
void lks_RegisterScriptExecutors();
cm_Command lks_CreateChr(int kind, int32_t father, int32_t mother, int age, int32_t building, int beruf,
                         int gender);
cm_Command lks_NewObjekt(int32_t parent, int prot, uint8_t fill);
cm_Command lks_SetTime(int32_t tag, int stunde, int minute);
cm_Command lks_SysMessage(int sub, int32_t a, int32_t b = 0);
cm_Command lks_Group(int type, const char* label);

// The tiny town with one human player per machine (the town's own player first).
std::vector<int32_t> lks_TownSetup();
// The tiny town as lks_TownSetup builds it, with a real server's folder for it in dir
// (lks_PrepareServerFolder with the standard prototypes); empty when that failed.
std::vector<int32_t> lks_TownServerSetup(const std::string& dir);
// The same two with the stocked prototypes (ProtoFiles::stocked): the benches' town.
std::vector<int32_t> lks_StockedTownSetup();
std::vector<int32_t> lks_StockedTownServerSetup(const std::string& dir);
// A mixed stream of n records for a machine: deltas, values, flags and floats on
// shared persons and objects, created persons and objects and deltas on them by
// placeholder, a failing and a passing group, speed messages and time commands.
std::vector<cm_Command> lks_MixedScript(int machine, const std::vector<int32_t>& players, int n);
// The mixed stream for the real server: without time commands and speed messages (the
// server's clock decides both), n records or a few more to close the last group.
std::vector<cm_Command> lks_ServerScript(int machine, const std::vector<int32_t>& players, int n);
// Due steps that draw from the general generator and change shared fields.
void lks_InstallDrawingDueSteps();

// ---- The sections of a savegame --------------------------------------------------
// One section of a .SAV as its writer produced it (the header and the global blocks
// included), and the same bytes with what differs by machine on purpose set alike.
struct LksSection {
    std::string name;
    std::vector<uint8_t> bytes, alike;
};
// Writes every section of the model as a full savegame of these flags holds it, in the
// file's order, twice: as it is, and with the machine's own values set alike (the list
// in lockstep_save.cpp, each with its reason). Empty when a writer failed.
std::vector<LksSection> lks_SaveSections(int flags);
// The sections of the savegame at path (a virtual path, the model as it was saved),
// checked against the file: their bytes in order must be the file's bytes. The map
// file (a real path) holds both forms of every section; false with why.
bool lks_WriteSectionMap(const char* path, int flags, const std::string& mapFile, std::string* why);
bool lks_ReadSectionMap(const std::string& mapFile, std::vector<LksSection>* out, std::string* why);
// Empty when two machines' sections are alike; else each section that differs, with
// its first differing byte.
std::string lks_CompareSections(const std::vector<LksSection>& a, const std::vector<LksSection>& b,
                                const char* nameA, const char* nameB);
// The machine-local values of a savegame, by section, with the reason of each.
struct LksLocalValue {
    const char* section;
    const char* what;
    const char* why;
};
const std::vector<LksLocalValue>& lks_SaveLocalValues();
