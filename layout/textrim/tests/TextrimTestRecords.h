// Copy-fit records written out by the tests themselves, not by the plug-in:
// the default settings and a frame tag in its stored (big-endian) form, so a
// fault in the plug-in's own defaults or byte order shows as a difference.
#pragma once

#include <string>

#include "layout/textrim/TextrimRecords.h"

namespace textrim_test {

inline prm Defaults()
{
    prm p{};
    p.fitMode = 1;
    p.strategy = 3;
    const double rows[6][4] = {{1, -0.05, 0.05, 0.01}, {1, 0.95, 1.05, 0.01}, {1, 1, 150, 0.5},
                               {0, 1, 150, 0.5},       {0, 0, 150, 0.5},      {0, 0, 150, 0.5}};
    for (int i = 0; i < 6; ++i)
        p.steps[i] = TextrimStep{int16(rows[i][0]), 0, i + 1, int16(i + 1), 0, 0, 0, rows[i][1], rows[i][2], 1.0,
                                 rows[i][3]};
    return p;
}

inline std::string StoredTag(const prm& p, int16 preset = 0, int16 version = 6)
{
    std::string b(328, '\0');
    auto put = [&](size_t at, const void* v, size_t n) {
        for (size_t i = 0; i < n; ++i)
            b[at + i] = static_cast<const char*>(v)[n - 1 - i];
    };
    put(0, &version, 2);
    put(24, &p.fitMode, 2);
    put(28, &p.strategy, 2);
    for (int i = 0; i < 6; ++i) {
        const TextrimStep& s = p.steps[i];
        const size_t o = 32 + 48 * size_t(i);
        put(o, &s.active, 2);
        put(o + 4, &s.order, 4);
        put(o + 8, &s.kind, 2);
        put(o + 12, &s.storedFlag, 2);
        put(o + 16, &s.minimum, 8);
        put(o + 24, &s.maximum, 8);
        put(o + 32, &s.storedValue, 8);
        put(o + 40, &s.increment, 8);
    }
    put(320, &preset, 2);
    return b;
}

}  // namespace textrim_test
