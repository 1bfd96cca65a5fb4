// Builds ".form" files of versions 0 and 2 field by field, for the form
// suites (also broken ones, by patching the bytes).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct FormwObject {
    int32_t type = 1;       // below 64 a picture, 65 input, 67 text, 69 slider
    int16_t x = 0, y = 0;
    std::string name;       // graphic or text label
    int32_t param = 0;
    uint8_t sliderLength = 0;
};

struct FormwWindow {
    int16_t x = 0, y = 0, w = 100, h = 100;
    uint32_t flags = 0;
    std::vector<FormwObject> objects;
    std::string title;
    int32_t parent = 0;             // 1-based record, 0 top level
    int16_t margins[4] = {4, 4, 4, 4};
    // Version 0.
    int16_t fontNumber = 0;
    int32_t tileNumber = 0;
    // Version 2.
    std::string font, tile, background, border;
    float alpha = 0.0f;
};

// Byte offset of window record i in a file of the version.
inline size_t formw_Record(int version, int i) {
    return version == 2 ? 8 + (size_t)i * 4124 : 4 + (size_t)i * 3796;
}
std::vector<uint8_t> formw_Build(int version, const std::vector<FormwWindow>& windows);
