// The bank tool: sample bank definitions (text files), their compilation into bank images in
// the bank-file format, previews and writing both forms. Results: 0 success, -1 failure.
#pragma once

#include <cstdint>

constexpr int SBS_NAME_LEN = 50;    // bank, group and entry names: at most 49 characters
constexpr int SBS_PATH_LEN = 256;   // sample paths: at most 255 characters
constexpr int SBS_TOKEN_LEN = 255;  // tokens of the text form

struct SbsSample {
    char path[SBS_PATH_LEN];  // may hold "%lang"
    uint32_t size;
    SbsSample* next;
};

struct SbsGroup {
    char name[SBS_NAME_LEN];
    uint32_t total;
    SbsSample* samples;
    SbsGroup* next;
};

int sbs_FileFormat(const char* path);                  // 1 WAV, 2 MP3, 0 unknown
int sbs_EntryName(const char* path, char* out, int len);  // 0, or -1 when the path has none
uint32_t sbs_CompiledSize();

int sbs_CreateSB(const char* name);
int sbs_SetName(const char* name);
int sbs_GetName(char* buffer, int len);
int sbs_AddSample(const char* path);
int sbs_RenameSample(const char* old_path, const char* new_path);
int sbs_DeleteSample(const char* path);  // null: all
int sbs_AddVar(const char* name);
int sbs_RenameVar(const char* old_name, const char* new_name);
int sbs_DeleteVar(const char* name);  // null: all
int sbs_AddVarSample(const char* group, const char* path);
int sbs_RenameVarSample(const char* group, const char* old_path, const char* new_path);
int sbs_DeleteVarSample(const char* group, const char* path);  // null path: all of the group
int sbs_CountSamples();
int sbs_CountVars();
int sbs_CountVarSamples(const char* group);  // null: over all groups
SbsSample* sbs_FirstSample(char* buffer, int len);
SbsSample* sbs_NextSample(char* buffer, int len);
SbsGroup* sbs_FirstVar(char* buffer, int len);
SbsGroup* sbs_NextVar(char* buffer, int len);
SbsSample* sbs_FirstVarSample(const char* group, char* buffer, int len);
SbsSample* sbs_NextVarSample(char* buffer, int len);
int sbs_Load(const char* path, const char* language);
int sbs_UpdateSizes(const char* language);
int sbs_Compile(const char* language);
int sbs_WriteText(const char* path);
int sbs_WriteBin(const char* path);
int sbs_PlaySample(const char* name, const char* language);
int sbs_IsPreviewPlaying();
void sbs_StopPreview();
void sbs_Free();
int sbs_GetChangeCount();
uint32_t sbs_GetTotal();
int sbs_Open();
void sbs_Close();
