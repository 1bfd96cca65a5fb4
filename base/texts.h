// Text resources: per-language compiled files of texts with labels and kind
// values, loaded into three tables indexed by text identifier.
#pragma once
#include <cstdint>

enum {
    TXT_MAX_TEXTS = 18432,
    TXT_LABEL_SIZE = 80,
    TXT_MAX_FILES = 128,
    TXT_FILE_NAME_SIZE = 96,
    TXT_KIND_OTHER = 255,
};

// Kind values: 0, 1, 2 masculine, feminine, neuter nouns; 9 .. 18 random
// text groups 1 .. 10; 255 anything else.
enum { TXT_KIND_MASC = 0, TXT_KIND_FEM = 1, TXT_KIND_NEUTER = 2, TXT_KIND_GROUP1 = 9 };

// The tables. A text is one zero-terminated string or several following
// each other; null where none was loaded. An unloaded file's texts point at
// one shared empty string (txt_IsUnloaded).
extern const char* txt_Text[TXT_MAX_TEXTS];
extern char txt_Label[TXT_MAX_TEXTS][TXT_LABEL_SIZE];
extern int32_t txt_Kind[TXT_MAX_TEXTS];
extern int txt_Count;   // one past the highest identifier loaded
extern int txt_Ready;   // the definition's texts are loaded

struct TxtFile {
    char name[TXT_FILE_NAME_SIZE];  // empty: free slot
    int32_t first;
    int32_t last;
    char* block;                    // null while unloaded
    int32_t blockSize;
};
extern TxtFile txt_Files[TXT_MAX_FILES];

// Language folder of the resources ("textbin_<language>\"); default german.
void txt_SetLanguage(const char* language);
const char* txt_GetLanguage();

// Reads the definition file (plain file access) and loads every listed file.
int txt_OpenDefinition(const char* path);
int txt_loadTextFile(const char* name);
int txt_FindTextFile(const char* name);
int txt_UnloadTextFile(const char* name);
int txt_ReloadTextFile(const char* name);
void txt_UnloadAll();
int txt_FindLabel(const char* label);
const char* txt_GetVariant(const char* text, int n, int mode);
// True for a text whose file is unloaded.
bool txt_IsUnloaded(const char* text);
