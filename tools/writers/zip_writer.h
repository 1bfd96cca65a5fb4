// Writers of zip archives and gzip files for test fixtures.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

// DOS date and time in one word (date in the high half), local time.
uint32_t dosTime(int year, int month, int day, int hour = 12, int minute = 0, int second = 0);

struct ZipMember {
    std::string name;           // stored as given (backslashes, folders ending in "/")
    std::string data;
    uint32_t time = 0x2A210000; // 2001-01-01 00:00
    bool deflate = true;
    bool badCrc = false;        // store a wrong check value
};

std::string zipBytes(const std::vector<ZipMember>& members);
bool writeZip(const std::string& path, const std::vector<ZipMember>& members);

std::string gzipBytes(const std::string& data);
bool writeGzip(const std::string& path, const std::string& data);

bool writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
// Sets a file's last-write time from a DOS time word.
bool setFileTime(const std::string& path, uint32_t dos);

// A fresh empty folder below the system's temporary folder.
std::string makeTempDir(const char* tag);
void removeTree(const std::string& path);

} // namespace fixture
