// zint's dumps read as bars, an oracle for the postal bar-code encoders
// that shares nothing with them: Intelligent Mail (zint -b 85 --dump) as the
// letters F, A, D, T and POSTNET (zint -b 40 --dump) as tall and short bars.
#pragma once

#include <string>
#include <vector>

namespace test_support {

// The rows of a zint dump as module bits.
std::vector<std::string> ZintDumpRows(const std::string& dump);
// 65 letters: full, ascender, descender, tracker; a text starting "bad" when
// zint gives no three-row dump.
std::string ZintIntelligentMailLetters(const std::string& tracking, const std::string& routing);
// 'T' tall and 'S' short per bar, frame bars included.
std::string ZintPostnetBars(const std::string& digits);
// The digits the POSTNET bars stand for, frame bars and check digit too.
std::string ZintPostnetDigits(const std::string& digits);

}  // namespace test_support
