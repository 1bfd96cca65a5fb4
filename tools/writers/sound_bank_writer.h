// Writes sample bank files byte by byte (for damaged-bank tests) and bank definition texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BankFileEntry {
    std::string name;
    uint8_t kind;                                // 1 single, 2 group
    std::vector<std::vector<unsigned char>> files;  // one for a single, the members of a group
    int format = 1;
};

std::vector<unsigned char> bank_Make(const std::string& name,
                                     const std::vector<BankFileEntry>& entries);
void bank_Put32(std::vector<unsigned char>& b, size_t at, uint32_t v);
uint32_t bank_Get32(const std::vector<unsigned char>& b, size_t at);
bool bank_WriteText(const std::string& path, const std::string& text);
