// The profession talent records, built from each line's two trained talents and the
// grade: the first talent asks most, the second less, the others a little at the top
// grades only.
#include "world/gm_beruf_talente.h"

#include <array>
#include <cstring>

#include "world/gm_beruf.h"

namespace {

using Record = std::array<uint8_t, GM_TALENT_RECORD>;

Record recordOf(int code)
{
    Record r{};
    const int line = gm_GetBeruf(code);
    if (line == 0)
        return r;
    if (line == 16) {  // the servants' line has no grades
        for (int t = 0; t < 5; ++t)
            r[t] = 21;
        r[5] = 1;
        return r;
    }
    const int grad = gm_GetGrad(code);  // 1 highest .. 6
    int a = 0, b = 0;
    gm_GetBerufsTalente(line, &a, &b);
    for (int t = 0; t < 5; ++t)
        r[t] = uint8_t(21 * ((7 - grad) / 3));
    r[b] = uint8_t(21 * (9 - grad));
    r[a] = uint8_t(21 * (12 - grad));
    r[5] = uint8_t(4 - (grad - 1) * 3 / 5);
    return r;
}

const std::array<Record, GM_BERUF_CODES>& table()
{
    static const std::array<Record, GM_BERUF_CODES> t = [] {
        std::array<Record, GM_BERUF_CODES> rows{};
        for (int c = 0; c < GM_BERUF_CODES; ++c)
            rows[c] = recordOf(c);
        return rows;
    }();
    return t;
}

}  // namespace

int gm_GetBerufTalente(uint8_t out[GM_TALENT_RECORD], int code)
{
    const bool known = code >= 0 && code < GM_BERUF_CODES;
    const Record& r = table()[known ? code : 0];
    std::memcpy(out, r.data(), r.size());
    return known ? 1 : 0;
}
