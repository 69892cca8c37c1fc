// zint's dumps read as bars (see ZintOracle.h).
#include "tests/support/ZintOracle.h"

#include "tests/support/ToolRunner.h"

namespace test_support {

// Turns zint's hexadecimal dumps into rows of '0' and '1', then reads bar heights by comparing the
// same column across rows. ZintDumpRows does the unpacking, four modules to a hex digit with the
// high bit first, so "A" gives "1010"; blank lines yield no row. The two bar readers run zint and
// check its exit code and row count before they index the rows. ZintPostnetDigits works on the
// bars that ZintPostnetBars returns.
std::vector<std::string> ZintDumpRows(const std::string& dump)
{
    std::vector<std::string> rows;
    size_t at = 0;
    while (at < dump.size()) {
        size_t end = dump.find('\n', at);
        if (end == std::string::npos)
            end = dump.size();
        std::string bits;
        for (char h : dump.substr(at, end - at)) {
            if (h == ' ' || h == '\r')
                continue;
            const int v = std::stoi(std::string(1, h), nullptr, 16);
            for (int b = 3; b >= 0; --b)
                bits += ((v >> b) & 1) ? '1' : '0';
        }
        if (!bits.empty())
            rows.push_back(bits);
        at = end + 1;
    }
    return rows;
}

std::string ZintIntelligentMailLetters(const std::string& tracking, const std::string& routing)
{
    const std::string data = routing.empty() ? tracking : tracking + "-" + routing;
    const ToolRun run = RunToolCollecting({"zint", "-b", "85", "--dump", "-d", data});
    const std::vector<std::string> rows = ZintDumpRows(run.out);
    if (run.exitCode != 0 || rows.size() != 3)
        return "bad dump: " + run.out + run.err;
    // Every other module is a bar.
    std::string letters;
    // Row 0 holds the ascenders and row 2 the descenders, so a bar set in both is F and in neither
    // T. Bar 3 is read from column 6.
    for (size_t bar = 0; 2 * bar < rows[0].size() && bar < 65; ++bar) {
        const bool ascender = rows[0][2 * bar] == '1';
        const bool descender = rows[2][2 * bar] == '1';
        letters += ascender && descender ? 'F' : ascender ? 'A' : descender ? 'D' : 'T';
    }
    return letters;
}

std::string ZintPostnetBars(const std::string& digits)
{
    const ToolRun run = RunToolCollecting({"zint", "-b", "40", "--dump", "-d", digits});
    const std::vector<std::string> rows = ZintDumpRows(run.out);
    if (run.exitCode != 0 || rows.size() != 2)
        return "bad dump: " + run.out + run.err;
    std::string bars;
    // Row 1 tells whether a bar is there at all, and row 0 whether it is tall.
    for (size_t m = 0; m < rows[1].size(); m += 2)
        if (rows[1][m] == '1')
            bars += rows[0][m] == '1' ? 'T' : 'S';
    return bars;
}

std::string ZintPostnetDigits(const std::string& digits)
{
    const std::string bars = ZintPostnetBars(digits);
    if (bars.rfind("bad", 0) == 0)
        return bars;
    // Weights 7, 4, 2, 1, 0; 11 is 0.
    static const int kWeights[5] = {7, 4, 2, 1, 0};
    std::string out;
    // Starts at 1 to step over the opening frame bar, and the bound leaves out the closing one: 32
    // bars give six digits, the last starting at 26.
    for (size_t d = 1; d + 5 < bars.size(); d += 5) {
        int v = 0;
        for (int k = 0; k < 5; ++k)
            v += bars[d + size_t(k)] == 'T' ? kWeights[k] : 0;
        // "TTSSS" sums to 7 + 4 = 11 and gives '0', while "SSSTT" gives '1'.
        out += char('0' + (v == 11 ? 0 : v));
    }
    return out;
}

}  // namespace test_support
