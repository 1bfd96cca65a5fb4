// Text resource compiler: a definition file (.def) lists text source files
// with #include "name.ext" lines (lines holding "//" are skipped); each is
// compiled into <out>/textbin_<language>/<name>.res.
//
// Text source files (Windows-1252 or UTF-8, which is turned to 1252):
//   // comment                    (lines starting with // or ; are skipped)
//   @1000                         the identifier of the next text
//   LABEL [kind] "string" ...     one text of one or more strings
//          "more strings"         a line starting with a quote continues it
// kind: m, f, n (nouns: 0, 1, 2), g1 .. g10 (random groups: 9 .. 18), or a
// number 0 .. 255; without one 255. Escapes: \" \\ \n \t \xHH.
// Identifiers run on from the previous file; gaps are filled with empty
// texts. Labels have at most 79 characters.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// UTF-8 to Windows-1252 when the text is valid UTF-8 with non-ASCII in it;
// otherwise the bytes stay as they are.
std::string tc_ToCp1252(const std::string& s);

struct TcText {
    std::string label;
    uint8_t kind = 255;
    std::vector<std::string> strings;
};

struct TcFile {
    std::string name;        // the include's name without extension
    int32_t first = 0;
    std::vector<TcText> texts;
};

// Parses one source text; first is where its identifiers start unless it
// says otherwise. Returns false with a message in error.
bool tc_ParseSource(const std::string& source, int32_t first, TcFile* out, std::string* error);
// The .res bytes of a parsed file.
std::vector<uint8_t> tc_Resource(const TcFile& file);
// A C header with one enumerator per label that is a valid identifier.
std::string tc_Header(const TcFile& file);
// The include names of a definition text (without extensions).
bool tc_ParseDefinition(const std::string& def, std::vector<std::string>* includes,
                        std::vector<std::string>* sources, std::string* error);
// Compiles a whole definition; false with a message on the first error.
bool tc_Compile(const std::string& defPath, const std::string& language, const std::string& outDir,
                const std::string& headerDir, std::string* error);
