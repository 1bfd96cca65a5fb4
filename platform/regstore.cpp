/*
 * Holds keys and values in memory as a copy of one text file, and reloads that file before each
 * open, query, set and delete, so changes made by another process are seen. A change is made in
 * g_keys first, then the whole list is written out again. A handle stores a key's path as text
 * instead of a pointer, because each reload rebuilds the list. The public calls take g_mutex; the
 * helpers expect it to be held.
 */
#include "platform/regstore.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kMaxValueBytes = 1u << 20;
constexpr int kMaxHandles = 64;

// A dword's data is its four raw bytes in the machine's own order; a string's data is the bytes
// handed in, with no NUL added.
struct Value {
    std::string name;
    int kind;
    std::string data;
};

struct Key {
    std::string path;
    std::vector<Value> values;
};

std::mutex g_mutex;
std::string g_path;
std::vector<Key> g_keys;
std::string g_handles[kMaxHandles];
bool g_handleUsed[kMaxHandles];

bool sameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

std::string defaultPath() {
    std::string base;
    if (const char* x = getenv("XDG_CONFIG_HOME"); x && *x) {
        base = x;
    } else if (const char* h = getenv("HOME"); h && *h) {
        base = std::string(h) + "/.config";
    } else {
        base = ".";
    }
    return base + "/ostrand/registry.txt";
}

const std::string& path() {
    // Worked out on first use and then kept, so a later change of the environment has no effect
    // until rs_SetPath is called.
    if (g_path.empty()) g_path = defaultPath();
    return g_path;
}

// Bytes outside printable ASCII and the separators are written as %XX.
std::string escape(const std::string& s) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        // The separators would split a line wrongly when it is read back, and '%' itself starts an
        // escape: "a=b" is stored as "a%3Db".
        if (c < 0x20 || c > 0x7E || c == '%' || c == '=' || c == '[' || c == ']' || c == ':') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool unescape(const std::string& s, std::string* out) {
    out->clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            *out += s[i];
            continue;
        }
        if (i + 2 >= s.size()) return false;
        int h = hexDigit(s[i + 1]), l = hexDigit(s[i + 2]);
        if (h < 0 || l < 0) return false;
        *out += char(h * 16 + l);
        i += 2;
    }
    return true;
}

// The pointer leads into g_keys, so adding or erasing a key or calling load() makes it stale.
Key* findKey(const std::string& p) {
    for (Key& k : g_keys)
        if (sameText(k.path, p)) return &k;
    return nullptr;
}

// Reads the file; lines that do not parse are skipped.
void load() {
    g_keys.clear();
    FILE* f = fopen(path().c_str(), "rb");
    if (!f) return;
    std::string line;
    Key* cur = nullptr;
    int c;
    auto handle = [&](std::string& l) {
        while (!l.empty() && (l.back() == '\r' || l.back() == ' ')) l.pop_back();
        if (l.empty() || l[0] == ';') return;
        if (l[0] == '[') {
            std::string p;
            // A broken header clears cur, so the values under it are dropped instead of landing in
            // the key before.
            if (l.back() != ']' || !unescape(l.substr(1, l.size() - 2), &p)) {
                cur = nullptr;
                return;
            }
            cur = findKey(p);
            if (!cur) {
                g_keys.push_back({p, {}});
                cur = &g_keys.back();
            }
            return;
        }
        if (!cur) return;
        size_t eq = l.find('=');
        // For "Vol=dword:A%00%00%00" eq is 3 and colon is 9, which leaves the five characters
        // "dword" as the kind and four bytes of data.
        size_t colon = l.find(':', eq == std::string::npos ? 0 : eq);
        if (eq == std::string::npos || colon == std::string::npos) return;
        std::string name, kindText = l.substr(eq + 1, colon - eq - 1), data;
        if (!unescape(l.substr(0, eq), &name) || !unescape(l.substr(colon + 1), &data)) return;
        int kind;
        if (kindText == "dword" && data.size() == 4) {
            kind = RS_KIND_DWORD;
        } else if (kindText == "string") {
            kind = RS_KIND_STRING;
        } else {
            return;
        }
        // A name that occurs twice keeps its first place and takes the later value.
        for (Value& v : cur->values) {
            if (sameText(v.name, name)) {
                v.kind = kind;
                v.data = data;
                return;
            }
        }
        cur->values.push_back({name, kind, data});
    };
    while ((c = fgetc(f)) != EOF) {
        if (c == '\n') {
            handle(line);
            line.clear();
        } else {
            line += char(c);
        }
    }
    if (!line.empty()) handle(line);
    fclose(f);
}

void makeFolders(const std::string& file) {
    // Starting at 1 skips the root slash: "/a/b/f.txt" makes "/a" and "/a/b". Results go unchecked
    // because mkdir also fails for a folder that exists, and a real failure shows when save()
    // opens its file.
    for (size_t i = 1; i < file.size(); ++i) {
        if (file[i] != '/') continue;
        std::string dir = file.substr(0, i);
        mkdir(dir.c_str(), 0700);
    }
}

bool save() {
    const std::string& p = path();
    makeFolders(p);
    // The temporary file lies in the same folder, so rename stays within one file system and
    // readers find either the old file or the new one whole.
    std::string tmp = p + ".tmp";
    FILE* f = fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = true;
    for (const Key& k : g_keys) {
        ok = ok && fprintf(f, "[%s]\n", escape(k.path).c_str()) >= 0;
        for (const Value& v : k.values) {
            ok = ok && fprintf(f, "%s=%s:%s\n", escape(v.name).c_str(),
                               v.kind == RS_KIND_DWORD ? "dword" : "string",
                               escape(v.data).c_str()) >= 0;
        }
    }
    // The calls stand before "&& ok" so that the file is flushed and closed after an earlier
    // failure too.
    ok = (fflush(f) == 0) && ok;
    ok = (fclose(f) == 0) && ok;
    if (!ok || rename(tmp.c_str(), p.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool validHandle(int h) { return h >= 0 && h < kMaxHandles && g_handleUsed[h]; }

}  // namespace

// Open handles stay open and then refer to the same key paths in the new file.
void rs_SetPath(const char* p) {
    std::lock_guard<std::mutex> lk(g_mutex);
    g_path = (p && *p) ? p : defaultPath();
}

const char* rs_GetPath() {
    std::lock_guard<std::mutex> lk(g_mutex);
    return path().c_str();
}

int rs_OpenKey(const char* key, int create) {
    if (!key) return -1;
    std::lock_guard<std::mutex> lk(g_mutex);
    load();
    std::string p = key;
    if (!findKey(p)) {
        if (!create) return -1;
        g_keys.push_back({p, {}});
        if (!save()) {
            g_keys.pop_back();
            return -1;
        }
    }
    for (int i = 0; i < kMaxHandles; ++i) {
        if (!g_handleUsed[i]) {
            g_handleUsed[i] = true;
            g_handles[i] = p;
            return i;
        }
    }
    return -1;
}

int rs_CloseKey(int h) {
    std::lock_guard<std::mutex> lk(g_mutex);
    if (!validHandle(h)) return RS_BAD_HANDLE;
    g_handleUsed[h] = false;
    g_handles[h].clear();
    return RS_OK;
}

// With data or size null nothing is copied, which lets a caller ask for the size first. Asking for
// a 4-byte value with *size 2 sets *size to 4 and returns RS_MORE_DATA.
int rs_QueryValue(int h, const char* name, int* kind, void* data, uint32_t* size) {
    std::lock_guard<std::mutex> lk(g_mutex);
    if (!validHandle(h) || !name) return RS_BAD_HANDLE;
    load();
    Key* k = findKey(g_handles[h]);
    if (!k) return RS_NOT_FOUND;
    for (const Value& v : k->values) {
        if (!sameText(v.name, name)) continue;
        if (kind) *kind = v.kind;
        if (data && size) {
            if (*size < v.data.size()) {
                *size = uint32_t(v.data.size());
                return RS_MORE_DATA;
            }
            memcpy(data, v.data.data(), v.data.size());
        }
        if (size) *size = uint32_t(v.data.size());
        return RS_OK;
    }
    return RS_NOT_FOUND;
}

// The key is made again if it was deleted after the handle was opened; rs_QueryValue answers
// RS_NOT_FOUND in that case.
int rs_SetValue(int h, const char* name, int kind, const void* data, uint32_t size) {
    std::lock_guard<std::mutex> lk(g_mutex);
    if (!validHandle(h) || !name) return RS_BAD_HANDLE;
    if ((kind != RS_KIND_DWORD && kind != RS_KIND_STRING) || size > kMaxValueBytes) return RS_DENIED;
    if (kind == RS_KIND_DWORD && size != 4) return RS_DENIED;
    if (size && !data) return RS_DENIED;
    load();
    Key* k = findKey(g_handles[h]);
    if (!k) {
        g_keys.push_back({g_handles[h], {}});
        k = &g_keys.back();
    }
    std::string bytes = size ? std::string(static_cast<const char*>(data), size) : std::string();
    bool found = false;
    for (Value& v : k->values) {
        if (sameText(v.name, name)) {
            v.kind = kind;
            v.data = bytes;
            found = true;
        }
    }
    if (!found) k->values.push_back({name, kind, bytes});
    // After a failed save the change remains in g_keys just until the next call reloads the file.
    return save() ? RS_OK : RS_DENIED;
}

// Matches the exact path, so keys below it stay, and handles open on it stay valid.
int rs_DeleteKey(const char* key) {
    if (!key) return RS_NOT_FOUND;
    std::lock_guard<std::mutex> lk(g_mutex);
    load();
    for (size_t i = 0; i < g_keys.size(); ++i) {
        if (sameText(g_keys[i].path, key)) {
            g_keys.erase(g_keys.begin() + long(i));
            return save() ? RS_OK : RS_DENIED;
        }
    }
    return RS_NOT_FOUND;
}
