// Text sources of the demo data set: lines split into words, and errors that name
// the source file and line.
#pragma once
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// A bad source: the message reads "<file>:<line>: <what>".
struct DdError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct DdLine {
    std::string file;               // relative to the data folder
    int number = 0;
    std::vector<std::string> words; // blank-separated; "quoted words" keep their blanks
    std::map<std::string, std::string> keys;   // key=value words, taken out of words

    [[noreturn]] void fail(const std::string& what) const;
    // Word i as an integer in [lo, hi]; fails with the line's place otherwise.
    long number_at(size_t i, long lo, long hi) const;
    // Key as an integer in [lo, hi]; def when the key is missing.
    long key(const std::string& name, long def, long lo, long hi) const;
    // A comma-separated list of integers in [lo, hi].
    std::vector<long> list(const std::string& name, long lo, long hi) const;
    // Fails when the line has a key not in names.
    void only_keys(const std::vector<std::string>& names) const;
};

// Reads a source file of the data folder; blank lines and lines starting with '#'
// are skipped. Fails (file, line 0) when it cannot be read.
std::vector<DdLine> dd_ReadSource(const std::string& dataDir, const std::string& file);
// The whole file's bytes (for sources copied as they are).
std::string dd_ReadText(const std::string& dataDir, const std::string& file);
// Writes bytes to a file below the output folder, making its folders.
void dd_WriteFile(const std::string& outDir, const std::string& file, const std::string& bytes);
void dd_WriteFile(const std::string& outDir, const std::string& file, const std::vector<uint8_t>& bytes);
// A path of the game's own spelling as the set writes it: '/' for '\\', the folders in
// lower case (the game finds them in any case), the file name as given.
std::string dd_SetPath(std::string path);
// Integer parse of a whole word; false when it is not one.
bool dd_ParseLong(const std::string& word, long* value);
