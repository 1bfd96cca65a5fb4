// The demo data set generator: reads the text sources of a data folder and writes
// every generated file into an output folder.
#pragma once
#include <string>

#define DD_LANGUAGE "german"
#define DD_TEXT_DEFINITION "die_zelme_add_on_text.def"
#define DD_TOWN "Lindenfurt"

// A further part run on the temporary folder before the swap (a bad source throws).
typedef void (*DdPart)(const std::string& dataDir, const std::string& outDir);

// Writes the whole set into a temporary folder beside outDir and renames it to outDir
// at the end. On a bad source the message names the file and line, outDir is left as
// it was and false is returned. A last part, when given, runs after the others.
bool dd_Generate(const std::string& dataDir, const std::string& outDir, std::string* error,
                 DdPart last = nullptr);
