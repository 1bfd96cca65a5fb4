// Profile (INI) files with the rules of the Windows profile functions: sections and keys
// compared without regard to case, the first match wins, values trimmed and stripped of one
// pair of enclosing quotes, lines starting with ';' are comments. Paths may use '\' and any
// letter case. Writers replace the file whole (temporary file, then rename).
#pragma once

#include <cstddef>

// Copies the value (or the default) into out and returns the length copied, at most size - 1.
// A null key lists the section's keys, a null section the section names, each ended by a NUL
// and the list by a second NUL (a list cut short returns size - 2).
int prof_GetString(const char* file, const char* section, const char* key, const char* def,
                   char* out, size_t size);
// The value read as a decimal integer (leading blanks and a sign allowed, 0 when it does not
// begin with digits); the default only when the key is missing.
int prof_GetInt(const char* file, const char* section, const char* key, int def);
// Sets a value; a null value deletes the key, a null key the whole section. 1 on success.
int prof_WriteString(const char* file, const char* section, const char* key, const char* value);
int prof_WriteInt(const char* file, const char* section, const char* key, int value);
