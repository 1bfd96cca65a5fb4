// Builds the action-event section of a savegame field by field, with every count
// and length settable, so the reader can be given files that are damaged on purpose.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct HswEvent {
    uint8_t type = 40;
    int32_t serial = 1;
    uint16_t personIndex = 0xFFFF;
    int32_t personId = -1;
    int32_t value = -1;
    int32_t state = 0;
    uint8_t flags = 0;
    std::string text;               // written with one zero byte behind it when not empty
    int32_t textLenOverride = -1;   // written in place of the text's length (bytes follow as given)
    uint8_t dataFill = 0;
};

struct HswSection {
    int32_t version = 65623;        // extra participants from 65583 on
    std::vector<HswEvent> events;
    int32_t countOverride = -1;
    int32_t dataSize = 160;
    int32_t notices = 0;            // notices referring to the first event's serial
    int32_t noticeCountOverride = -1;
    int32_t apEvents = 0;
    int32_t apCountOverride = -1;
};

std::vector<uint8_t> hsw_Build(const HswSection& s);
