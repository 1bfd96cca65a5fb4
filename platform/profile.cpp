// Profile files: a line-preserving reader and writer.
#include "platform/profile.h"

#include "platform/paths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads and edits INI-style text as a list of lines, so that comments, blank lines and unknown
// text survive a change. Every call loads the file anew through path_Resolve, and nothing is
// cached between calls. Reading and writing share sectionName and keyLine and both work on the
// first section of a given name, so a written key is found again by a later read. Changes go
// through writeLines, which replaces the file whole. There is no lock, so two writers at once can
// lose one another's change.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && blank(s[a]))
        ++a;
    while (b > a && blank(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

// Folds only the letters A to Z; bytes above 0x7F have to match exactly, whatever the locale.
bool sameNoCase(const std::string& a, const char* b)
{
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

// A file that cannot be opened gives an empty list, just like an empty file, which is how writing
// to a new file begins. Both line endings are accepted: "a\r\nb" gives "a" and "b", the last line
// needing no newline.
std::vector<std::string> readLines(const std::string& path)
{
    std::vector<std::string> lines;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return lines;
    std::string cur;
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        if (c == '\n') {
            if (!cur.empty() && cur.back() == '\r')
                cur.pop_back();
            lines.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(static_cast<char>(c));
        }
    }
    if (!cur.empty()) {
        if (cur.back() == '\r')
            cur.pop_back();
        lines.push_back(cur);
    }
    std::fclose(f);
    return lines;
}

// A section header "[name]" gives its trimmed name.
bool sectionName(const std::string& line, std::string* name)
{
    std::string t = trim(line);
    if (t.empty() || t[0] != '[')
        return false;
    // Text after the first ']' is ignored, and a line without one is no header, so it does not end
    // the section before it.
    size_t end = t.find(']');
    if (end == std::string::npos)
        return false;
    *name = trim(t.substr(1, end - 1));
    return true;
}

// A "key=value" line gives its trimmed key and raw value.
bool keyLine(const std::string& line, std::string* key, std::string* value)
{
    std::string t = trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '[')
        return false;
    // The first '=' divides the line, so "a=b=c" has the key "a" and the value "b=c".
    size_t eq = t.find('=');
    if (eq == std::string::npos)
        return false;
    *key = trim(t.substr(0, eq));
    if (value)
        *value = trim(t.substr(eq + 1));
    return !key->empty();
}

// Removes one matching pair only, and the length test keeps a lone quote from being taken for both
// ends.
std::string unquote(const std::string& v)
{
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
        return v.substr(1, v.size() - 2);
    return v;
}

int copyValue(const std::string& v, char* out, size_t size)
{
    if (!out || size == 0)
        return 0;
    size_t n = v.size() < size - 1 ? v.size() : size - 1;
    std::memcpy(out, v.data(), n);
    out[n] = 0;
    return static_cast<int>(n);
}

// Lays the items out as texts that each end in a zero, with one more zero closing the list. "ab"
// and "c" in a roomy buffer become ab 0 c 0 0 and return 5, the closing zero not being counted.
int copyList(const std::vector<std::string>& items, char* out, size_t size)
{
    if (!out || size < 2) {
        if (out && size)
            out[0] = 0;
        return 0;
    }
    size_t at = 0;
    for (const std::string& s : items) {
        if (at + s.size() + 2 > size) {
            size_t room = size - 2 - at;
            std::memcpy(out + at, s.data(), room);
            out[size - 2] = 0;
            out[size - 1] = 0;
            return static_cast<int>(size - 2);
        }
        std::memcpy(out + at, s.data(), s.size());
        at += s.size();
        out[at++] = 0;
    }
    out[at] = 0;
    return static_cast<int>(at);
}

// The text goes to a file beside the target and is renamed over it only when complete, so a failed
// write leaves the old contents in place.
bool writeLines(const std::string& path, const std::vector<std::string>& lines)
{
    std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = true;
    for (const std::string& l : lines)
        ok = std::fprintf(f, "%s\r\n", l.c_str()) >= 0 && ok;
    // Buffered text may reach the disk only here, so a full disk can first show up as a failing
    // fclose.
    ok = std::fclose(f) == 0 && ok;
    if (!ok || !path_Rename(tmp.c_str(), path.c_str())) {
        path_RemoveFile(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace

// A null section lists the section names, repeats included, and a null key lists the keys of the
// section. Otherwise the first matching key gives its value without quotes, while the default is
// copied with any quotes it has.
int prof_GetString(const char* file, const char* section, const char* key, const char* def,
                   char* out, size_t size)
{
    std::vector<std::string> lines = file ? readLines(path_Resolve(file)) : std::vector<std::string>{};
    std::string name, k, v;
    if (!section) {
        std::vector<std::string> names;
        for (const std::string& l : lines)
            if (sectionName(l, &name))
                names.push_back(name);
        return copyList(names, out, size);
    }
    bool inside = false;
    std::vector<std::string> keys;
    for (const std::string& l : lines) {
        if (sectionName(l, &name)) {
            if (inside)
                break;  // the first section of that name holds
            inside = sameNoCase(name, section);
            continue;
        }
        if (!inside || !keyLine(l, &k, &v))
            continue;
        if (!key)
            keys.push_back(k);
        else if (sameNoCase(k, key))
            return copyValue(unquote(v), out, size);
    }
    if (!key)
        return copyList(keys, out, size);
    std::string d(def ? def : "");  // the default loses its trailing blanks only
    while (!d.empty() && blank(d.back()))
        d.pop_back();
    return copyValue(d, out, size);
}

int prof_GetInt(const char* file, const char* section, const char* key, int def)
{
    if (!key)
        return def;
    char probe[2];
    const char* missing = "\x01";
    char buf[256];
    // The first read only asks whether the key exists, using a default byte that is not expected
    // in a value. A key that is present but empty therefore gives 0 and not def.
    prof_GetString(file, section, key, missing, probe, sizeof probe);
    if (probe[0] == '\x01')
        return def;
    prof_GetString(file, section, key, "", buf, sizeof buf);
    const char* p = buf;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool neg = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    long long v = 0;
    // Stops at the first non-digit, so "12abc" gives 12. The bound on v ends the loop long before
    // a long long could overflow, and the conversion below wraps to 32 bits: "4294967295" gives
    // -1.
    while (*p >= '0' && *p <= '9' && v < 0x100000000LL)
        v = v * 10 + (*p++ - '0');
    return static_cast<int>(static_cast<unsigned>(neg ? -v : v));
}

// A null key removes the whole section and a null value removes one key. Removing what is not
// there succeeds without touching the file.
int prof_WriteString(const char* file, const char* section, const char* key, const char* value)
{
    if (!file || !section)
        return 0;
    std::string path = path_Resolve(file);
    std::vector<std::string> lines = readLines(path);
    std::string name, k;
    // The first section of that name: its header line and the end of its lines.
    long head = -1, end = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (sectionName(lines[i], &name)) {
            if (head >= 0) {
                end = static_cast<long>(i);
                break;
            }
            if (sameNoCase(name, section))
                head = static_cast<long>(i);
        }
    }
    // No header follows, so the section runs to the end of the file.
    if (head >= 0 && end < 0)
        end = static_cast<long>(lines.size());
    if (!key) {
        if (head < 0)
            return 1;
        lines.erase(lines.begin() + head, lines.begin() + end);
        return writeLines(path, lines) ? 1 : 0;
    }
    if (head >= 0) {
        for (long i = head + 1; i < end; ++i) {
            // Only the first line with this key is changed or removed. A replaced line takes the
            // caller's spelling of the key, not the one in the file.
            if (keyLine(lines[size_t(i)], &k, nullptr) && sameNoCase(k, key)) {
                if (value)
                    lines[size_t(i)] = std::string(key) + "=" + value;
                else
                    lines.erase(lines.begin() + i);
                return writeLines(path, lines) ? 1 : 0;
            }
        }
        if (!value)
            return 1;
        long at = end;
        // Steps back over blank lines so the new key joins the others and the gap before the next
        // section stays. With "[a]", "x=1", "", "[b]", end is 3 and at becomes 2, directly after
        // "x=1".
        while (at > head + 1 && trim(lines[size_t(at - 1)]).empty())
            --at;
        lines.insert(lines.begin() + at, std::string(key) + "=" + value);
        return writeLines(path, lines) ? 1 : 0;
    }
    if (!value)
        return 1;
    // Puts one blank line before the new section, unless the file is empty or already ends in one.
    if (!lines.empty() && !trim(lines.back()).empty())
        lines.push_back("");
    lines.push_back("[" + std::string(section) + "]");
    lines.push_back(std::string(key) + "=" + value);
    return writeLines(path, lines) ? 1 : 0;
}

int prof_WriteInt(const char* file, const char* section, const char* key, int value)
{
    // The longest value, "-2147483648", takes 12 bytes with its terminator.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", value);
    return prof_WriteString(file, section, key, buf);
}
