// Writes the symbol file that crash reports name their frames from.
//   nm -C -S -l --defined-only PROGRAM | ost_symfile - PROGRAM.dbg
// Reads the nm lines "address size type name[<TAB>file:line]" and keeps the
// code symbols. The file: L, then a 16-byte header (key, file count, function
// count, offset of the first function record), the source file names and the
// function records; everything after the header is scrambled word by word.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Must stay between 1 and 31, since at 0 the right shift by 32 - kKeyRotate would be undefined.
constexpr int kKeyRotate = 7;   // the crash reporter rotates by the same

// A code range with both ends included; file is an index into the list of source names, or
// 0xFFFFFFFF when nm gave no source.
struct Func {
    uint64_t first, last;
    uint32_t file;
    std::string name;
};

// Appends the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void put32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The whole string must be a number; an empty one or one with trailing characters is refused.
bool parseHex(const std::string& t, uint64_t* v)
{
    if (t.empty())
        return false;
    char* end = nullptr;
    *v = std::strtoull(t.c_str(), &end, 16);
    return end && *end == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: ost_symfile <nm output | -> <out.dbg>\n");
        return 2;
    }
    std::ifstream file;
    std::istream* in = &std::cin;
    if (std::strcmp(argv[1], "-") != 0) {
        file.open(argv[1]);
        if (!file) {
            std::fprintf(stderr, "ost_symfile: cannot read %s\n", argv[1]);
            return 1;
        }
        in = &file;
    }
    std::vector<std::string> files;
    std::map<std::string, uint32_t> fileIndex;
    std::vector<Func> funcs;
    std::string line;
    while (std::getline(*in, line)) {
        std::string src;
        // The source is cut off first, so a blank in its path can't disturb the field split. Only
        // the part after the last colon goes: "/src/a.cpp:12" becomes "/src/a.cpp".
        size_t tab = line.find('\t');
        if (tab != std::string::npos) {
            src = line.substr(tab + 1);
            line.resize(tab);
            size_t colon = src.rfind(':');
            if (colon != std::string::npos)
                src.resize(colon);
        }
        std::istringstream ls(line);
        std::string addr, size, type;
        if (!(ls >> addr >> size >> type))
            continue;
        if (type != "T" && type != "t" && type != "W" && type != "w")
            continue;
        std::string name;
        // Takes the rest of the line, because demangled names contain blanks, as in "f(int,
        // char)".
        std::getline(ls, name);
        size_t start = name.find_first_not_of(' ');
        if (start == std::string::npos)
            continue;
        name = name.substr(start);
        uint64_t a, n;
        // The size is tested for 0 before 1 is taken off it. The last address must fit 32 bits, as
        // the records store no more: 0x1000 with size 0x10 ends at 0x100F.
        if (!parseHex(addr, &a) || !parseHex(size, &n) || n == 0 || a + n - 1 > 0xFFFFFFFFull)
            continue;
        uint32_t fi = 0xFFFFFFFFu;
        if (!src.empty()) {
            auto it = fileIndex.find(src);
            if (it == fileIndex.end()) {
                fi = static_cast<uint32_t>(files.size());
                fileIndex[src] = fi;
                files.push_back(src);
            } else {
                fi = it->second;
            }
        }
        funcs.push_back({a, a + n - 1, fi, name});
    }
    // Sorting by address puts aliases side by side for std::unique, which keeps the first, so the
    // alphabetically lowest name wins.
    std::sort(funcs.begin(), funcs.end(), [](const Func& x, const Func& y) {
        return x.first != y.first ? x.first < y.first : x.name < y.name;
    });
    funcs.erase(std::unique(funcs.begin(), funcs.end(),
                            [](const Func& x, const Func& y) { return x.first == y.first; }),
                funcs.end());

    // Each stored length counts the closing zero byte.
    std::string body;
    for (const std::string& f : files) {
        put32(body, static_cast<uint32_t>(f.size() + 1));
        body += f;
        body += '\0';
    }
    // Counted from the start of the body, without the header and the leading length word.
    uint32_t funcOffset = static_cast<uint32_t>(body.size());
    for (const Func& f : funcs) {
        put32(body, static_cast<uint32_t>(f.name.size() + 1));
        put32(body, static_cast<uint32_t>(f.first));
        put32(body, static_cast<uint32_t>(f.last));
        put32(body, f.file);
        body += f.name;
        body += '\0';
    }
    // The scrambling loop below touches four bytes per step, so the body must be a multiple of
    // four long.
    while (body.size() % 4)
        body += '\0';
    // Depends on the function count alone, so equal input gives an equal file. The header carries
    // it unscrambled for the reader.
    uint32_t key = 0x9E3779B9u ^ static_cast<uint32_t>(funcs.size() * 2654435761u);
    std::string header;
    put32(header, key);
    put32(header, static_cast<uint32_t>(files.size()));
    put32(header, static_cast<uint32_t>(funcs.size()));
    put32(header, funcOffset);
    uint32_t k = key;
    for (size_t i = 0; i < body.size(); i += 4) {
        // The key is rotated before its first use too. As the step is an XOR, running the same
        // loop again restores the bytes.
        k = (k << kKeyRotate) | (k >> (32 - kKeyRotate));
        for (int b = 0; b < 4; b++)
            body[i + b] = static_cast<char>(static_cast<unsigned char>(body[i + b]) ^ ((k >> (8 * b)) & 0xFF));
    }
    std::string out;
    // The length covers header and body but not these four bytes.
    put32(out, static_cast<uint32_t>(header.size() + body.size()));
    out += header;
    out += body;
    // Written under a temporary name and then renamed, so a failed write leaves an existing output
    // file alone. The inner block closes the stream before the rename.
    std::string tmp = std::string(argv[2]) + ".tmp";
    {
        std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
        o.write(out.data(), static_cast<std::streamsize>(out.size()));
        if (!o) {
            std::fprintf(stderr, "ost_symfile: cannot write %s\n", tmp.c_str());
            return 1;
        }
    }
    if (std::rename(tmp.c_str(), argv[2]) != 0) {
        std::fprintf(stderr, "ost_symfile: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
