/*
 * Lays out a text resource in one byte vector: 12 header bytes, tables of 4-byte offsets, 80-byte
 * labels and kind bytes, then the block size and the string block. resw_Build gathers the block
 * first, because the offsets come from it; resw_Numbered makes up texts and hands them on.
 */
#include "tools/writers/res_writer.h"

#include "platform/bytes.h"

void resw_Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    by_SetU32(b, at, v);
}

std::vector<uint8_t> resw_Build(int32_t first, const std::vector<ResText>& texts) {
    size_t n = texts.size();
    std::vector<uint8_t> block;
    std::vector<uint32_t> offsets;
    for (const ResText& t : texts) {
        offsets.push_back(uint32_t(block.size()));
        for (const std::string& s : t.strings) {
            block.insert(block.end(), s.begin(), s.end());
            block.push_back(0);
        }
        // A text without strings still takes one zero byte and so reads as empty.
        if (t.strings.empty()) block.push_back(0);
    }
    std::vector<uint8_t> f;
    resw_Put32(f, 0, uint32_t(n));
    resw_Put32(f, 4, uint32_t(first));
    resw_Put32(f, 8, uint32_t(first + int32_t(n) - 1));
    for (size_t j = 0; j < n; ++j) resw_Put32(f, 12 + 4 * j, offsets[j]);
    f.resize(12 + 84 * n, 0);
    for (size_t j = 0; j < n; ++j) {
        const std::string& l = texts[j].label;
        // Stopping at 79 characters keeps the label's last byte zero.
        for (size_t k = 0; k < l.size() && k < 79; ++k) f[12 + 4 * n + 80 * j + k] = uint8_t(l[k]);
    }
    for (size_t j = 0; j < n; ++j) f.push_back(texts[j].kind);
    // With two texts this field lies at 12 + 85 * 2 = 182, as resw_SizeFieldAt gives it.
    resw_Put32(f, f.size(), uint32_t(block.size()));
    f.insert(f.end(), block.begin(), block.end());
    return f;
}

std::vector<uint8_t> resw_Numbered(int32_t first, int n, const std::string& prefix) {
    std::vector<ResText> texts;
    for (int i = 0; i < n; ++i) {
        ResText t;
        t.label = prefix + std::to_string(i);
        t.strings = {prefix + std::to_string(i) + "-text"};
        texts.push_back(t);
    }
    return resw_Build(first, texts);
}
