/*
 * Compiles the text sources listed in a definition file into binary resources and, on request,
 * into C++ headers that give the labels their numbers. tc_Compile drives it: tc_ParseDefinition
 * yields the list, then each source goes through tc_ParseSource into a TcFile, from which
 * tc_Resource and tc_Header build the output. Identifiers run on from one source to the next, so
 * the order in the definition decides the numbers. Functions that can fail on their input return
 * false and set the error string, to which the callers add line and path.
 */
#include "tools/textcomp/textcomp.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/bytes.h"

namespace {

// Identifiers run from 0 to 18431.
constexpr int32_t kMaxTexts = 18432;


// The letters m, f and n give 0 to 2, g1 to g10 give 9 to 18 (g3 is 8 + 3 = 11), and a plain
// number stands for itself up to 255. On failure kind stays as it was.
bool parseKind(const std::string& t, uint8_t* kind) {
    if (t == "m") *kind = 0;
    else if (t == "f") *kind = 1;
    else if (t == "n") *kind = 2;
    else if (t.size() >= 2 && t[0] == 'g' && isdigit(uint8_t(t[1]))) {
        int g = atoi(t.c_str() + 1);
        // The search from position 1 refuses a tail such as in "g1x", which atoi would pass over.
        if (g < 1 || g > 10 || t.find_first_not_of("0123456789", 1) != std::string::npos) return false;
        *kind = uint8_t(8 + g);
    } else if (!t.empty() && t.find_first_not_of("0123456789") == std::string::npos && t.size() <= 3) {
        int v = atoi(t.c_str());
        if (v > 255) return false;
        *kind = uint8_t(v);
    } else {
        return false;
    }
    return true;
}

// Quoted strings from p on; false on a malformed one.
bool parseStrings(const std::string& line, size_t p, std::vector<std::string>* out, std::string* err) {
    for (;;) {
        while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
        if (p >= line.size()) return true;
        // A comment may follow the strings; inside quotes the slashes are ordinary text.
        if (line.compare(p, 2, "//") == 0) return true;
        if (line[p] != '"') {
            *err = "expected a quoted string";
            return false;
        }
        ++p;
        std::string s;
        bool closed = false;
        while (p < line.size()) {
            char c = line[p++];
            if (c == '"') {
                closed = true;
                break;
            }
            if (c != '\\') {
                s += c;
                continue;
            }
            // A backslash as the last character leaves closed false, so it is reported as an
            // unterminated string.
            if (p >= line.size()) break;
            char e = line[p++];
            if (e == 'n') s += '\n';
            else if (e == 't') s += '\t';
            else if (e == '"' || e == '\\') s += e;
            else if (e == 'x' && p + 2 <= line.size() && isxdigit(uint8_t(line[p])) &&
                     isxdigit(uint8_t(line[p + 1]))) {
                // Takes exactly two hex digits: "\x41B" gives "A" followed by "B".
                s += char(std::stoi(line.substr(p, 2), nullptr, 16));
                p += 2;
            } else {
                *err = "unknown escape";
                return false;
            }
        }
        if (!closed) {
            *err = "unterminated string";
            return false;
        }
        // The resource ends each string with a zero byte, so one inside, as from "\x00", would
        // split it in two.
        if (s.find('\0') != std::string::npos) {
            *err = "zero byte inside a string";
            return false;
        }
        out->push_back(s);
    }
}

// Writes to a temporary name and renames at the end, so a reader never finds half a file under
// path. On failure the temporary file is removed.
bool writeFile(const std::string& path, const void* data, size_t size) {
    std::string tmp = path + ".tmp";
    FILE* f = fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(data, 1, size, f) == size;
    // fclose stands first so that it runs even after a short write; its result counts because
    // buffered data may fail only then.
    ok = (fclose(f) == 0) && ok;
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        remove(tmp.c_str());
        return false;
    }
    return true;
}

// Results of mkdir are ignored, since it also fails for a folder that exists; a folder really
// missing shows up when the file is written. Starting at 1 skips a leading slash.
void makeDirs(const std::string& path) {
    for (size_t i = 1; i < path.size(); ++i)
        if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
    mkdir(path.c_str(), 0755);
}

// An empty file counts as read and gives an empty string.
bool readFile(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    *out = ss.str();
    return true;
}

std::string slashes(std::string s) {
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

}  // namespace

// UTF-8 to Windows-1252 when the text is valid UTF-8 with non-ASCII in it;
// otherwise the bytes stay as they are.
std::string tc_ToCp1252(const std::string& s) {
    // The characters of codes 0x80 to 0x9F in order; 0 marks a code without a character, which the
    // search below must skip.
    static const uint16_t high[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
                                      0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
    std::string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = uint8_t(s[i]);
        if (c < 0x80) {
            out += char(c);
            ++i;
            continue;
        }
        uint32_t cp;
        size_t len;
        // Two and three bytes are enough, as no character of Windows-1252 needs four in UTF-8.
        if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else {
            return s;  // not UTF-8 (or outside 1252): keep the bytes
        }
        if (i + len > s.size()) return s;
        for (size_t k = 1; k < len; ++k) {
            unsigned char d = uint8_t(s[i + k]);
            if ((d & 0xC0) != 0x80) return s;
            cp = cp << 6 | (d & 0x3F);
        }
        // These code points have the same value in Windows-1252. For "ü", C3 BC gives 3 << 6 |
        // 0x3C = 0xFC.
        if (cp >= 0xA0 && cp <= 0xFF) {
            out += char(cp);
        } else {
            int found = -1;
            for (int k = 0; k < 32; ++k)
                if (high[k] && high[k] == cp) found = k;
            // A single character without a place in Windows-1252 leaves the whole text
            // unconverted, not just that character.
            if (found < 0) return s;
            out += char(0x80 + found);
        }
        i += len;
    }
    return out;
}

// Fills out so that texts[i] has the identifier out->first + i; the resource and the header both
// rely on this. Numbering starts at first unless an @ line before the first text sets another
// start.
bool tc_ParseSource(const std::string& rawSource, int32_t first, TcFile* out, std::string* error) {
    // Converted before parsing, so the label limit counts bytes as they will be stored.
    std::string source = tc_ToCp1252(rawSource);
    out->first = first;
    out->texts.clear();
    int32_t next = first;
    bool any = false;
    std::set<std::string> labels;
    std::istringstream in(source);
    std::string line;
    int lineNo = 0;
    auto fail = [&](const std::string& what) {
        *error = "line " + std::to_string(lineNo) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        size_t p = line.find_first_not_of(" \t");
        if (p == std::string::npos) continue;
        if (line.compare(p, 2, "//") == 0 || line[p] == ';') continue;
        if (line[p] == '@') {
            char* end = nullptr;
            long id = strtol(line.c_str() + p + 1, &end, 10);
            if (end == line.c_str() + p + 1 || id < 0 || id >= kMaxTexts) return fail("bad identifier");
            // Before the first text an @ line only moves the start, and a later one may still
            // replace it. After that it may only go forward.
            if (!any) {
                out->first = next = int32_t(id);
            } else if (id < next) {
                return fail("identifiers must increase");
            }
            // Fills the gap with unlabelled entries to keep index and identifier in step: with
            // next at 5, "@8" adds entries 5, 6 and 7.
            while (next < id) {
                out->texts.push_back(TcText{"", 255, {""}});
                ++next;
            }
            continue;
        }
        if (line[p] == '"') {
            // A line that starts with a quote adds its strings to the entry before it.
            if (out->texts.empty() || !any) return fail("continuation without a text");
            if (!parseStrings(line, p, &out->texts.back().strings, error)) return fail(*error);
            continue;
        }
        size_t e = line.find_first_of(" \t", p);
        TcText t;
        t.label = line.substr(p, e == std::string::npos ? std::string::npos : e - p);
        if (t.label.size() > 79) return fail("label longer than 79 characters");
        std::string key;
        // Labels must differ by more than case; the text keeps its label as written.
        for (char c : t.label) key += char(toupper(uint8_t(c)));
        if (!labels.insert(key).second) return fail("label used twice: " + t.label);
        size_t q = e == std::string::npos ? line.size() : line.find_first_not_of(" \t", e);
        // The kind is optional: a word that doesn't start with a quote is taken as the kind,
        // otherwise t.kind keeps its default.
        if (q != std::string::npos && q < line.size() && line[q] != '"') {
            size_t ke = line.find_first_of(" \t", q);
            std::string k = line.substr(q, ke == std::string::npos ? std::string::npos : ke - q);
            if (!parseKind(k, &t.kind)) return fail("bad kind: " + k);
            q = ke == std::string::npos ? line.size() : ke;
        }
        if (!parseStrings(line, q == std::string::npos ? line.size() : q, &t.strings, error))
            return fail(*error);
        if (next >= kMaxTexts) return fail("too many texts");
        out->texts.push_back(t);
        ++next;
        any = true;
    }
    // A source with only comments or @ lines is an error, so later steps can count on at least one
    // text.
    if (out->texts.empty()) {
        *error = "no texts";
        return false;
    }
    return true;
}

// Layout: count, first and last identifier, one offset per text, the labels, the kinds, the block
// size and the string block. Offsets count from the start of the block. Three texts from 100 on
// have 102 as last identifier.
std::vector<uint8_t> tc_Resource(const TcFile& file) {
    size_t n = file.texts.size();
    std::vector<uint8_t> block;
    std::vector<uint32_t> offsets;
    for (const TcText& t : file.texts) {
        offsets.push_back(uint32_t(block.size()));
        // A text without strings still gets one zero byte; otherwise its offset would point at the
        // strings of the next text.
        if (t.strings.empty()) block.push_back(0);
        for (const std::string& s : t.strings) {
            block.insert(block.end(), s.begin(), s.end());
            block.push_back(0);
        }
    }
    std::vector<uint8_t> f;
    by_AddU32(f, uint32_t(n));
    by_AddU32(f, uint32_t(file.first));
    by_AddU32(f, uint32_t(file.first + int32_t(n) - 1));
    for (uint32_t o : offsets) by_AddU32(f, o);
    for (const TcText& t : file.texts) {
        size_t at = f.size();
        // Each label takes 80 zero-filled bytes, and copying at most 79 leaves a closing zero.
        f.resize(at + 80, 0);
        for (size_t k = 0; k < t.label.size() && k < 79; ++k) f[at + k] = uint8_t(t.label[k]);
    }
    for (const TcText& t : file.texts) f.push_back(t.kind);
    by_AddU32(f, uint32_t(block.size()));
    f.insert(f.end(), block.begin(), block.end());
    return f;
}

// Labels that can't be identifiers, such as gap fillers or "1a", are left out but still counted:
// with first at 10 and the labels A, "" and B, the values are A = 10 and B = 12.
std::string tc_Header(const TcFile& file) {
    std::string h = "// Generated by textcomp from the text source \"" + file.name + "\".\n#pragma once\n\nenum {\n";
    for (size_t j = 0; j < file.texts.size(); ++j) {
        const std::string& l = file.texts[j].label;
        bool ident = !l.empty() && !isdigit(uint8_t(l[0]));
        for (char c : l) ident = ident && (isalnum(uint8_t(c)) || c == '_');
        if (ident) h += "    " + l + " = " + std::to_string(file.first + int32_t(j)) + ",\n";
    }
    h += "};\n";
    return h;
}

// Appends to both lists in step: includes gets the name without extension, for the output files,
// and sources the name as written, for reading.
bool tc_ParseDefinition(const std::string& def, std::vector<std::string>* includes,
                        std::vector<std::string>* sources, std::string* error) {
    std::istringstream in(def);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // A line with "//" anywhere is skipped whole, even when the comment follows an #include.
        if (line.find("//") != std::string::npos) continue;
        size_t inc = line.find("#include");
        if (inc == std::string::npos) continue;
        size_t q1 = line.find('"', inc);
        size_t q2 = q1 == std::string::npos ? q1 : line.find('"', q1 + 1);
        if (q2 == std::string::npos) {
            *error = "line " + std::to_string(lineNo) + ": #include without a quoted name";
            return false;
        }
        if (includes->size() >= 128) {
            *error = "more than 128 text files";
            return false;
        }
        std::string src = line.substr(q1 + 1, q2 - q1 - 1);
        std::string name = src;
        size_t dot = name.rfind('.');
        if (dot != std::string::npos) name.resize(dot);
        // The name also becomes part of the output paths, so ".." in it is refused.
        if (name.empty() || name.size() > 95 || name.find("..") != std::string::npos) {
            *error = "line " + std::to_string(lineNo) + ": bad file name";
            return false;
        }
        includes->push_back(name);
        sources->push_back(src);
    }
    return true;
}

// Stops at the first error; resources and headers already written stay. An empty headerDir means
// no headers.
bool tc_Compile(const std::string& defPath, const std::string& language, const std::string& outDir,
                const std::string& headerDir, std::string* error) {
    std::string def;
    if (!readFile(defPath, &def)) {
        *error = "cannot read " + defPath;
        return false;
    }
    std::vector<std::string> names, sources;
    if (!tc_ParseDefinition(def, &names, &sources, error)) {
        *error = defPath + ": " + *error;
        return false;
    }
    std::string base = defPath;
    size_t slash = base.rfind('/');
    // Sources are found relative to the definition's folder: "texts/a.def" gives "texts/", a bare
    // file name gives "".
    base = slash == std::string::npos ? "" : base.substr(0, slash + 1);
    int32_t next = 0;
    std::string binDir = outDir + "/textbin_" + language;
    for (size_t i = 0; i < names.size(); ++i) {
        std::string srcPath = base + slashes(sources[i]);
        std::string text;
        if (!readFile(srcPath, &text)) {
            *error = "cannot read " + srcPath;
            return false;
        }
        TcFile file;
        file.name = names[i];
        if (!tc_ParseSource(text, next, &file, error)) {
            *error = srcPath + ": " + *error;
            return false;
        }
        // Counted from file.first, as an @ line may have moved the start: three texts from 100 on
        // make the next source begin at 103.
        next = file.first + int32_t(file.texts.size());
        std::string rel = slashes(names[i]);
        std::string resPath = binDir + "/" + rel + ".res";
        // The name may contain folders of its own, so they are created under the language folder
        // first.
        makeDirs(resPath.substr(0, resPath.rfind('/')));
        std::vector<uint8_t> res = tc_Resource(file);
        if (!writeFile(resPath, res.data(), res.size())) {
            *error = "cannot write " + resPath;
            return false;
        }
        if (!headerDir.empty()) {
            std::string hPath = headerDir + "/" + rel + ".h";
            makeDirs(hPath.substr(0, hPath.rfind('/')));
            std::string h = tc_Header(file);
            if (!writeFile(hPath, h.data(), h.size())) {
                *error = "cannot write " + hPath;
                return false;
            }
        }
    }
    return true;
}
