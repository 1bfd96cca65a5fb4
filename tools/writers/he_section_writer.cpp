/*
 * Serialises a section in one forward pass: event count and data size, the events, then the
 * notices and the ap events, each list behind its own count. hsw_Build appends field after field
 * to W's byte vector, so the order of the calls is the file layout. An override replaces only the
 * number written; the loops still follow the real contents, which is how a count or length comes
 * to disagree with its data.
 */
#include "tools/writers/he_section_writer.h"

#include "platform/bytes.h"

namespace {

struct W {
    std::vector<uint8_t> b;
    void u8(uint8_t v) { b.push_back(v); }
    void u16(uint16_t v) { u8(uint8_t(v)); u8(uint8_t(v >> 8)); }
    void i32(int32_t v)
    {
        uint8_t t[4];
        by_PutI32(t, v);
        b.insert(b.end(), t, t + 4);
    }
    void time(int32_t day, uint16_t hour, int32_t minute, int32_t second)
    {
        i32(day);
        u16(hour);
        i32(minute);
        i32(second);
    }
    void fill(size_t n, uint8_t v) { b.insert(b.end(), n, v); }
};

}  // namespace

std::vector<uint8_t> hsw_Build(const HswSection& s)
{
    W w;
    // Only -1 selects the real count; -2 or 7 is written as it stands.
    w.i32(s.countOverride >= 0 || s.countOverride < -1 ? s.countOverride : int32_t(s.events.size()));
    w.i32(s.dataSize);
    for (const HswEvent& e : s.events) {
        w.u8(e.type);
        w.i32(e.serial);
        w.u16(e.personIndex);
        w.i32(e.personId);
        w.i32(e.value);
        for (int i = 0; i < 12; ++i)
            w.i32(100 + i);
        w.time(2, 8, 30, 0);
        w.time(2, 9, 0, 0);
        w.time(0, 0, 0, 0);
        w.i32(e.state);
        w.u8(e.flags);
        if (s.version >= 65583)
            for (int i = 0; i < 8; ++i)
                w.i32(i == 0 ? e.personId : -1);
        const int32_t len = e.text.empty() ? 0 : int32_t(e.text.size()) + 1;
        // The text "abc" gives 4 with its zero byte; an override changes this number alone.
        w.i32(e.textLenOverride >= 0 ? e.textLenOverride : len);
        w.b.insert(w.b.end(), e.text.begin(), e.text.end());
        if (len)
            w.u8(0);
        // Sizes outside 1 to 4095 add no bytes, so a huge or negative dataSize costs no memory.
        w.fill(size_t(s.dataSize > 0 && s.dataSize < 4096 ? s.dataSize : 0), e.dataFill);
    }
    w.i32(s.noticeCountOverride != -1 ? s.noticeCountOverride : s.notices);
    for (int i = 0; i < s.notices; ++i) {
        w.i32(s.events.empty() ? 0 : s.events[0].serial);
        w.u8(2);
        w.i32(1);
        w.i32(10 + i);
        w.i32(20 + i);
        w.time(3, 12, 0, 0);
        std::vector<uint8_t> text(128, 0);
        text[0] = uint8_t('N');
        text[1] = uint8_t('0' + i % 10);
        w.b.insert(w.b.end(), text.begin(), text.end());
    }
    w.i32(s.apCountOverride != -1 ? s.apCountOverride : s.apEvents);
    for (int i = 0; i < s.apEvents; ++i) {
        w.u8(2);
        w.i32(i);
        w.i32(i - 3);
        w.i32(100 * i);
        std::vector<uint8_t> text(64, 0);
        text[0] = uint8_t('A');
        w.b.insert(w.b.end(), text.begin(), text.end());
    }
    return w.b;
}
