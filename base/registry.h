// Registry settings under "Software\Brenkhaus\<sub key>": integers as DWORD
// values, strings as string values, floats as "%f" strings.
#pragma once

enum { REG_READ = 1, REG_WRITE = 2 };

// The open key, or -1.
int reg_OpenKey(const char* subKey, int mode);
int reg_CloseKey(int key);
int reg_GetInt(int key, const char* name);
int reg_ReadInt(int key, const char* name, int* out);
// out needs 128 bytes; longer values fail.
int reg_ReadString(int key, const char* name, char* out);
float reg_GetFloat(int key, const char* name);
int reg_ReadFloat(int key, const char* name, float* out);
int reg_WriteInt(int key, const char* name, int value);
int reg_WriteString(int key, const char* name, const char* text);
int reg_WriteFloat(int key, const char* name, float value);
