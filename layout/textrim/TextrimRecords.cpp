// Defaults and byte order of the copy-fitting records (see TextrimRecords.h).
#include "layout/textrim/TextrimRecords.h"

#include <algorithm>
#include <cstring>

namespace {
// Supplies the default fit settings and converts tags between native and stored byte order.
// Reverse turns one field around in place, and SwapTextrimSlug applies it field by field, since
// the fields differ in size.
template <class T>
void Reverse(T* value)
{
    auto* b = reinterpret_cast<uint8*>(value);
    std::reverse(b, b + sizeof(T));
}
}  // namespace

prm DefaultTextrimSettings()
{
    prm p{};
    p.fitMode = 1;
    p.strategy = 3;
    struct Row {
        int16 active, flag;
        double minimum, maximum, increment;
    };
    // Rows become steps 1 to 6 in order; only the first three start active. The second runs from
    // 0.95 to 1.05 by 0.01.
    constexpr Row rows[6] = {{1, 1, -0.05, 0.05, 0.01}, {1, 1, 0.95, 1.05, 0.01}, {1, 1, 1.0, 150.0, 0.5},
                             {0, 0, 1.0, 150.0, 0.5},    {0, 0, 0.0, 150.0, 0.5},  {0, 0, 0.0, 150.0, 0.5}};
    for (int i = 0; i < 6; ++i) {
        TextrimStep& s = p.steps[i];
        s.active = rows[i].active;
        s.order = i + 1;
        s.kind = int16(i + 1);
        s.storedFlag = rows[i].flag;
        s.minimum = rows[i].minimum;
        s.maximum = rows[i].maximum;
        s.storedValue = 1.0;
        s.increment = rows[i].increment;
    }
    return p;
}

// Its own inverse: a second call restores the tag. In between, numbers are unusable; a 16-bit 1
// reads as 256.
void SwapTextrimSlug(textrimslug* tag)
{
    Reverse(&tag->version);
    Reverse(&tag->stored4);
    Reverse(&tag->presetIndex);
    prm& p = tag->settings;
    Reverse(&p.fitMode);
    Reverse(&p.strategy);
    for (TextrimStep& s : p.steps) {
        Reverse(&s.active);
        Reverse(&s.order);
        Reverse(&s.kind);
        Reverse(&s.storedFlag);
        Reverse(&s.minimum);
        Reverse(&s.maximum);
        Reverse(&s.storedValue);
        Reverse(&s.increment);
    }
}
