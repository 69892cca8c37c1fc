// The host's locale: a 16-bit value whose high byte names the language
// family (0x04 for the East Asian versions) and whose low byte the region.
// The server runs with 0x0009 unless told otherwise; tests set it.
#pragma once

#include "K2Types.h"

class MLocaleSetting {
public:
    static int32 GetLocale();
    static void SetLocale(int32 locale);
};

constexpr int32 kDefaultHostLocale = 0x0009;
