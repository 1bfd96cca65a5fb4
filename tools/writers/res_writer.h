// Builds compiled text resource files (.res) for tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ResText {
    std::string label;
    uint8_t kind = 255;
    std::vector<std::string> strings;   // one text of one or more strings
};

// first: identifier of the first text. The block holds each text's strings
// with their zero bytes, in order.
std::vector<uint8_t> resw_Build(int32_t first, const std::vector<ResText>& texts);
// n texts labelled prefix0, prefix1 ... with the text "<prefix><i>-text".
std::vector<uint8_t> resw_Numbered(int32_t first, int n, const std::string& prefix);
// Field offsets of a built file with n texts (for tests that break one).
inline size_t resw_SizeFieldAt(int n) { return 12 + 85 * size_t(n); }
void resw_Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value);
