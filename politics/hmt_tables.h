// The historical holders of offices 38 and 39: the two lists read from the compiled
// historical.dfn at engine start, and the compiler of its source historical.ini.
#pragma once
#include <cstddef>
#include <cstdint>

#include "politics/hmt_state.h"

enum : uint32_t { HMT_DFN_MAGIC = 0x68466153u };   // "SaFh"
// More entries than rounds a game can last are refused as damage.
enum { HMT_MAX_PERSONS = 1000, HMT_NAME_SIZE = 16 };
#define HMT_DFN_FILE "/gamedata/ai/historical.dfn"
#define HMT_INI_NAME "historical.ini"

#pragma pack(push, 1)
struct hmt_Person {
    int32_t id;             // list identifier, unique over both lists
    int32_t begin;          // year of entering office
    int32_t end;            // year of leaving office
    char vname[HMT_NAME_SIZE];
    char nname[HMT_NAME_SIZE];
};
#pragma pack(pop)
static_assert(sizeof(hmt_Person) == 44 && offsetof(hmt_Person, vname) == 12 && offsetof(hmt_Person, nname) == 28);

struct HmtLists {
    hmt_Person* p39;        // the file's p entries: office 39, in succession order
    int32_t count39;
    hmt_Person* p38;        // the file's k entries: office 38
    int32_t count38;
};

extern HmtLists hmt_Lists;
// Engine start compiles historical.ini first when set; nothing in the program sets it.
extern int hmt_CompileSwitch;

// historical.ini -> historical.dfn; 0 on success, -1 otherwise.
int hmt_CreateBinaryFile();
// Reads historical.dfn into the lists; 0, or -1 with both lists empty.
int hmt_Load(HmtLists* lists);
// The five values to -1, the lists loaded, next 39 and next 38 the first of each list.
int hmt_Init();
// Frees both lists; counts 0 and the five values -1.
void hmt_Free();
// The record with that identifier (office-39 list first); office becomes 39 or 38.
const hmt_Person* hmt_FindPerson(int32_t id, int32_t* office);
// Frees the lists of a list pair; counts 0.
void hmt_FreeLists(HmtLists* lists);
// Writes a list pair in the file's layout; 0 on success, -1 otherwise.
int hmt_WriteDfn(const char* path, const HmtLists* lists);

// The compiler's source (null: historical.ini beside the program).
void hmt_SetIniPath(const char* path);
