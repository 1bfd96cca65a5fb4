// Writes a head icon name list ("Character_Names.dat"): 128-byte records, one
// NUL-terminated name each.
#pragma once
#include <string>
#include <vector>

// Writes the names to path; a name of 128 characters or more fills its record without
// a terminator; cutBytes >= 0 cuts the file to that length. False when not written.
bool nw_WriteNames(const std::string& path, const std::vector<std::string>& names, long cutBytes = -1);
