// Reading the demo data's text sources and writing its files.
#include "tools/demodata/dd_source.h"

#include <cctype>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Reads the line-based sources into DdLine records and writes the generated files, reporting
// trouble as DdError. dd_ReadSource fetches the text with dd_ReadText, cuts each remaining line
// with splitWords and sorts the pieces into words and key=value pairs. Callers then take numbers
// out through number_at, key and list, which check syntax and range and fail with the line's
// place. A record's file and number must therefore be set before anything can fail on it.
std::string place(const std::string& file, int line)
{
    return file + ":" + std::to_string(line) + ": ";
}

// The line is passed only to report an unterminated quote. Quotes may stand inside a word: a"b c"d
// becomes "ab cd", and a bare "" gives an empty word.
std::vector<std::string> splitWords(const DdLine& l, const std::string& text)
{
    std::vector<std::string> out;
    size_t p = 0;
    while (p < text.size()) {
        while (p < text.size() && (text[p] == ' ' || text[p] == '\t'))
            ++p;
        // Trailing blanks would otherwise add an empty word.
        if (p >= text.size())
            break;
        std::string w;
        while (p < text.size() && text[p] != ' ' && text[p] != '\t') {
            if (text[p] == '"') {
                size_t e = text.find('"', p + 1);
                if (e == std::string::npos)
                    l.fail("unterminated quote");
                w += text.substr(p + 1, e - p - 1);
                p = e + 1;
            } else {
                w += text[p++];
            }
        }
        out.push_back(w);
    }
    return out;
}

} // namespace

void DdLine::fail(const std::string& what) const
{
    throw DdError(place(file, number) + what);
}

bool dd_ParseLong(const std::string& word, long* value)
{
    // strtol would turn an empty word into 0 without any error.
    if (word.empty())
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success.
    errno = 0;
    long v = std::strtol(word.c_str(), &end, 10);
    if (errno != 0 || *end != '\0')
        return false;
    *value = v;
    return true;
}

long DdLine::number_at(size_t i, long lo, long hi) const
{
    // Messages count fields from 1, so words[1] is field 2.
    if (i >= words.size())
        fail("missing field " + std::to_string(i + 1));
    long v = 0;
    if (!dd_ParseLong(words[i], &v))
        fail("field " + std::to_string(i + 1) + " '" + words[i] + "' is not a number");
    if (v < lo || v > hi)
        fail("field " + std::to_string(i + 1) + " " + words[i] + " outside " + std::to_string(lo) +
             ".." + std::to_string(hi));
    return v;
}

long DdLine::key(const std::string& name, long def, long lo, long hi) const
{
    auto it = keys.find(name);
    // The default is not checked against lo and hi, so a caller can pass a value outside them to
    // recognise a missing key, as paint does with -1.
    if (it == keys.end())
        return def;
    long v = 0;
    if (!dd_ParseLong(it->second, &v))
        fail(name + "=" + it->second + " is not a number");
    if (v < lo || v > hi)
        fail(name + "=" + it->second + " outside " + std::to_string(lo) + ".." + std::to_string(hi));
    return v;
}

std::vector<long> DdLine::list(const std::string& name, long lo, long hi) const
{
    std::vector<long> out;
    auto it = keys.find(name);
    if (it == keys.end())
        return out;
    std::stringstream in(it->second);
    std::string item;
    // "1,,2" has an empty item and fails in dd_ParseLong, while "1,2," gives just two items. An
    // empty value gives an empty list, the same as a missing key.
    while (std::getline(in, item, ',')) {
        long v = 0;
        if (!dd_ParseLong(item, &v) || v < lo || v > hi)
            fail(name + ": item '" + item + "' is not a number in " + std::to_string(lo) + ".." +
                 std::to_string(hi));
        out.push_back(v);
    }
    return out;
}

void DdLine::only_keys(const std::vector<std::string>& names) const
{
    for (const auto& [k, v] : keys) {
        bool known = false;
        for (const auto& n : names)
            known = known || n == k;
        if (!known)
            fail("unknown key '" + k + "'");
    }
}

std::string dd_ReadText(const std::string& dataDir, const std::string& file)
{
    std::ifstream in(dataDir + "/" + file, std::ios::binary);
    if (!in)
        throw DdError(place(file, 0) + "cannot be read");
    std::stringstream s;
    // An empty file sets the fail bit of s, as nothing is inserted, but str() still returns an
    // empty string.
    s << in.rdbuf();
    return s.str();
}

std::vector<DdLine> dd_ReadSource(const std::string& dataDir, const std::string& file)
{
    std::stringstream in(dd_ReadText(dataDir, file));
    std::vector<DdLine> out;
    std::string text;
    int n = 0;
    while (std::getline(in, text)) {
        ++n;
        // The file is read in binary, so getline leaves the '\r' of a CRLF line end in place.
        while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
            text.pop_back();
        size_t first = text.find_first_not_of(" \t");
        if (first == std::string::npos || text[first] == '#')
            continue;
        DdLine l;
        // Set before splitWords runs, which may already fail on this line.
        l.file = file;
        l.number = n;
        for (auto& w : splitWords(l, text)) {
            // Only the first '=' splits: a=b=c is key "a" with value "b=c". A word that begins
            // with '=' stays an ordinary word. The quotes are gone by now, so a quoted "a=b"
            // counts as a key as well.
            size_t eq = w.find('=');
            if (eq != std::string::npos && eq > 0) {
                std::string k = w.substr(0, eq);
                if (l.keys.count(k))
                    l.fail("key '" + k + "' given twice");
                l.keys[k] = w.substr(eq + 1);
            } else {
                l.words.push_back(w);
            }
        }
        out.push_back(std::move(l));
    }
    return out;
}

void dd_WriteFile(const std::string& outDir, const std::string& file, const std::string& bytes)
{
    std::filesystem::path p = std::filesystem::path(outDir) / file;
    std::error_code ec;
    // The error code only keeps this from throwing; a folder that could not be made shows when the
    // file does not open.
    std::filesystem::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write that fails only then is still seen by the test below.
    out.close();
    if (!out)
        throw DdError(file + ": cannot be written below " + outDir);
}

void dd_WriteFile(const std::string& outDir, const std::string& file, const std::vector<uint8_t>& bytes)
{
    dd_WriteFile(outDir, file, std::string(bytes.begin(), bytes.end()));
}

std::string dd_SetPath(std::string path)
{
    // Everything before the last separator is folder: "Sub\Dir\File.WAV" becomes
    // "sub/dir/File.WAV". A path without a separator is all file name and keeps its case.
    const size_t last = path.find_last_of("/\\");
    for (size_t i = 0; i < path.size(); i++)
        if (path[i] == '\\')
            path[i] = '/';
        else if (last != std::string::npos && i < last)
            path[i] = char(std::tolower(static_cast<unsigned char>(path[i])));
    return path;
}
