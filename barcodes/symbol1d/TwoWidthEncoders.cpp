// The newer family's two-width symbologies (Codabar, Code 39, Interleaved 2
// of 5, MSI), drawn with the bar-and-space letter font in the request's
// wide-to-narrow ratio, and its POSTNET encoder with a font of its own.
#include <cstring>
#include <string>

#include "barcodes/symbol1d/BarCodeEncoding.h"
#include "barcodes/symbol1d/BarCodeIDs.h"
#include "platform/sdk/PMString.h"

namespace {

using namespace barcode_keys;

// Turns checked data into strings of font letters whose glyphs draw the bars, writing the result
// back over the caller's data block. The encoders that take a hint clear it, test length and then
// characters, and only then build the symbol, so a refusal leaves an error text in the block and a
// hint for the user. Codabar, Code 39 and Interleaved 2 of 5 look up patterns of narrow and wide
// elements, MSI works from the bits of each digit, and all four get their letters from
// LettersForRatio. POSTNET has no hint or ratio and drops characters that are not digits instead
// of refusing them.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Gives a table index only for a character that has passed IsDigit or the digit class check.
int32 Digit(char c) { return c - '0'; }

// Lets a ZIP code keep its punctuation: "12345-6789" becomes "123456789".
std::string DigitsOf(const std::string& s)
{
    std::string out;
    for (char c : s)
        if (IsDigit(c))
            out += c;
    return out;
}

// One letter per (bar, space) pair of a pattern of 'n' and 'w' elements,
// bar first; an odd pattern gets a narrow space as its gap.
void AppendPattern(std::string* out, std::string pattern, const TwoWidthLetters& letters)
{
    // A Codabar pattern of 7 elements grows to 8 and gives 4 letters; a Code 39 pattern of 9 grows
    // to 10 and gives 5. Without the added gap the last bar would have no pair and be lost.
    if (pattern.size() % 2)
        pattern += 'n';
    for (size_t i = 0; i + 1 < pattern.size(); i += 2)
        *out += letters.Of(pattern[i] == 'w', pattern[i + 1] == 'w');
}

// Codabar symbols of the values 0 to 19 (digits, "-$:/.+", A to D).
const char* const kCodabarPatterns[20] = {
    "nnnnnww", "nnnnwwn", "nnnwnnw", "wwnnnnn", "nnwnnwn", "wnnnnwn", "nwnnnnw", "nwnnwnn", "nwwnnnn", "wnnwnnn",
    "nnnwwnn", "nnwwnnn", "wnnnwnw", "wnwnnnw", "wnwnwnn", "nnwnwnw", "nnwwnwn", "nwnwnnw", "nnnwnww", "nnnwwwn",
};

// Gives the index into kCodabarPatterns: '7' is 7, '-' is 10, '+' is 15, and 'A' or 'a' is 16.
// Other characters give -1, which must not be used as an index.
int32 CodabarValue(char c)
{
    if (IsDigit(c))
        return Digit(c);
    static const char kSymbols[] = "-$:/.+";
    // strchr also finds the terminating zero, so without the test of c a zero byte would get 10 +
    // 6 = 16, the value of 'A'.
    if (const char* at = c ? std::strchr(kSymbols, c) : nullptr)
        return 10 + int32(at - kSymbols);
    if (c >= 'a' && c <= 'd')
        c = char(c - 'a' + 'A');
    if (c >= 'A' && c <= 'D')
        return 16 + (c - 'A');
    return -1;
}

// The position of a character is both its check value and its pattern index: '0' is 0, 'A' is 10,
// '%' is 42. The patterns run one further, to 43, for the "*" that data cannot contain.
constexpr const char* kCode39Characters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
const char* const kCode39Patterns[44] = {
    "nnnwwnwnn", "wnnwnnnnw", "nnwwnnnnw", "wnwwnnnnn", "nnnwwnnnw", "wnnwwnnnn", "nnwwwnnnn", "nnnwnnwnw",
    "wnnwnnwnn", "nnwwnnwnn", "wnnnnwnnw", "nnwnnwnnw", "wnwnnwnnn", "nnnnwwnnw", "wnnnwwnnn", "nnwnwwnnn",
    "nnnnnwwnw", "wnnnnwwnn", "nnwnnwwnn", "nnnnwwwnn", "wnnnnnnww", "nnwnnnnww", "wnwnnnnwn", "nnnnwnnww",
    "wnnnwnnwn", "nnwnwnnwn", "nnnnnnwww", "wnnnnnwwn", "nnwnnnwwn", "nnnnwnwwn", "wwnnnnnnw", "nwwnnnnnw",
    "wwwnnnnnn", "nwnnwnnnw", "wwnnwnnnn", "nwwnwnnnn", "nwnnnnwnw", "wwnnnnwnn", "nwwnnnwnn", "nwnwnwnnn",
    "nwnwnnnwn", "nwnnnwnwn", "nnnwnwnwn", "nwnnwnwnn",   // the last: the start and stop "*"
};

// Each digit has five elements, two of them wide. The same table serves bars and spaces, since a
// pair of digits shares one group of five bars and five spaces.
const char* const kI2of5Patterns[10] = {"nnwwn", "wnnnw", "nwnnw", "wwnnn", "nnwnw",
                                        "wnwnn", "nwwnn", "nnnww", "wnnwn", "nwnwn"};

// The digits at even positions from the left weigh 3 once the count with
// the check digit is even, which is the weighting from the right.
int32 I2of5Check(const std::string& digits) { return Mod10Weight3FromRight(digits); }

// The common steps of a new encoder around its core.
struct NewEncoder {
    // The caller's own block and length: results and error texts alike replace the input here, so
    // an encoder must copy what it needs before it reports.
    Ptr* data;
    int32* length;
    PMString* hint;

    // The default p1 of -1 is for hints that show a single number.
    int32 LengthError(const char* key, int32 p0, int32 p1 = -1)
    {
        SetHintNumbers(hint, key, p0, p1);
        ReplaceData(data, length, kLengthErrorText);
        return kBarCodeLengthError;
    }
    int32 DataError(const char* key)
    {
        SetHint(hint, key);
        ReplaceData(data, length, kDataErrorText);
        return kBarCodeDataError;
    }
    // The result is used only when core is 0; otherwise processText goes into the block, which is
    // why callers reporting empty data pass an empty result.
    int32 Result(int32 core, const std::string& result, const char* processText = kProcessErrorText)
    {
        ReplaceData(data, length, core == 0 ? std::string(result) : std::string(processText));
        return core;
    }
};

}  // namespace

int32 EncodeCodabar(Ptr* data, int32* length, PMString* hint, double ratio)
{
    NewEncoder e{data, length, hint};
    ClearHint(hint);
    const std::string in = DataBytes(*data, *length);
    if (!IsLengthInRange(int32(in.size()), 4, 255))
        return e.LengthError(kLengthBetween, 4, 255);
    if (!CheckBarCodeCharacters(in, kDigitClass, "-$:/.+"))
        return e.DataError(kDigitsPlus);
    const TwoWidthLetters letters = LettersForRatio(ratio);
    std::string out;
    // The start A and stop B are added here. The character check above admits no letters, so the
    // data cannot bring its own.
    for (char c : "A" + in + "B") {
        const int32 v = CodabarValue(c);
        if (v >= 0)
            AppendPattern(&out, kCodabarPatterns[v], letters);
    }
    return e.Result(0, out);
}

int32 EncodeCode39(Ptr* data, int32* length, uint8 option, PMString* hint, double ratio)
{
    NewEncoder e{data, length, hint};
    ClearHint(hint);
    const std::string in = DataBytes(*data, *length);
    if (!IsLengthInRange(int32(in.size()), 0, 255))
        return e.LengthError(kLengthLessThan, 255);
    if (!CheckBarCodeCharacters(in, kDigitClass | kUpperCaseClass, " -.$/+%"))
        return e.DataError(kDigitsUpperCasePlusSpaces);
    // Empty data passes the length test, whose lower limit is 0, and has to be stopped here before
    // a symbol of start and stop alone is drawn.
    if (in.empty())
        return e.Result(kBarCodeEmptyData, {});
    const TwoWidthLetters letters = LettersForRatio(ratio);
    std::string out;
    AppendPattern(&out, kCode39Patterns[43], letters);
    int32 sum = 0;
    for (char c : in) {
        const char* at = c ? std::strchr(kCode39Characters, c) : nullptr;
        if (!at)
            continue;
        const int32 v = int32(at - kCode39Characters);
        sum += v;
        AppendPattern(&out, kCode39Patterns[v], letters);
    }
    // The check character is the sum of the values modulo 43: "ABC123" gives 10+11+12+1+2+3 = 39,
    // which is '$'. It goes between the data and the stop.
    if (option)
        AppendPattern(&out, kCode39Patterns[sum % 43], letters);
    AppendPattern(&out, kCode39Patterns[43], letters);
    return e.Result(0, out);
}

int32 EncodeI2of5(Ptr* data, int32* length, uint8 option, PMString* hint, bool asText, double ratio)
{
    NewEncoder e{data, length, hint};
    ClearHint(hint);
    if (!IsLengthInRange(*length, 0, 255))
        return e.LengthError(kLengthLessThan, 255);
    if (!CheckBarCodeCharacters(DataBytes(*data, *length), kDigitClass, nullptr))
        return e.DataError(kDigitsOnly);
    // Padding changes the caller's block and length, so the digits are read from it afresh
    // afterwards. It is told whether a check digit will follow, since that digit counts towards
    // the even length.
    PadForEvenLength(data, length, option != 0, '0');
    std::string digits = DataBytes(*data, *length);
    // The text form returns plain digits with no patterns. It leaves before the empty-data test,
    // so that refusal applies to the bar form only.
    if (asText) {
        if (option)
            digits += char('0' + I2of5Check(digits));
        return e.Result(0, digits);
    }
    if (digits.empty())
        return e.Result(kBarCodeEmptyData, {});
    // "123456789" weighs 27+8+21+6+15+4+9+2+3 = 95 from the right, so the check digit is 5.
    if (option)
        digits += char('0' + I2of5Check(digits));
    // Digits are drawn two at a time, and an odd one would fall out of the loop below. A leading
    // zero adds nothing to the weighted sum, so the check digit stays right.
    if (digits.size() % 2)
        digits = "0" + digits;
    const TwoWidthLetters letters = LettersForRatio(ratio);
    std::string out;
    out += letters.Of(false, false);
    out += letters.Of(false, false);
    // The first digit of a pair sets the bars and the second the spaces: "12" takes bars wnnnw and
    // spaces nwnnw, giving the pairs wn, nw, nn, nn, ww.
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        const char* bars = kI2of5Patterns[Digit(digits[i])];
        const char* spaces = kI2of5Patterns[Digit(digits[i + 1])];
        for (int32 k = 0; k < 5; ++k)
            out += letters.Of(bars[k] == 'w', spaces[k] == 'w');
    }
    out += letters.Of(true, false);
    out += letters.Of(false, false);
    return e.Result(0, out);
}

int32 EncodeMSI(Ptr* data, int32* length, uint8 option, PMString* hint, double ratio)
{
    NewEncoder e{data, length, hint};
    ClearHint(hint);
    const std::string in = DataBytes(*data, *length);
    if (!IsLengthInRange(int32(in.size()), 0, 255))
        return e.LengthError(kLengthLessThan, 255);
    if (!CheckBarCodeCharacters(in, kDigitClass, nullptr))
        return e.DataError(kDigitsOnly);
    if (in.empty())
        return e.Result(kBarCodeEmptyData, {});
    std::string digits = in;
    if (option)
        digits += char('0' + MSIMod10Check(digits));
    const TwoWidthLetters letters = LettersForRatio(ratio);
    std::string out(1, letters.Of(true, false));
    // Each digit is sent as four bits, highest first: a 1 is a wide bar and narrow space, a 0 the
    // reverse. Thus 5, or 0101, gives nw, wn, nw, wn.
    for (char c : digits)
        for (int32 bit = 3; bit >= 0; --bit)
            out += (Digit(c) >> bit) & 1 ? letters.Of(true, false) : letters.Of(false, true);
    out += letters.Of(false, true);
    out += letters.Of(false, true);
    return e.Result(0, out);
}

int32 EncodePostnet(Ptr* data, int32* length, uint8 option)
{
    if (*length >= 256) {
        ReplaceData(data, length, kBadZipCodeText);
        return kBarCodeRefused;
    }
    if (*length <= 0) {
        ReplaceData(data, length, kBadZipCodeText);
        return kBarCodeEmptyData;
    }
    static const char* const kLetters[10] = {"mjo", "jkn", "jln", "jmo", "kjn", "kko", "klo", "ljn", "lko", "llo"};
    const std::string digits = DigitsOf(DataBytes(*data, *length));
    int32 sum = 0;
    std::string out = "n";
    for (char c : digits) {
        sum += Digit(c);
        out += kLetters[Digit(c)];
    }
    // The check digit brings the sum to a multiple of 10: "12345" adds up to 15 and gets 5. The
    // outer modulo turns 10 into 0 when the sum is already a multiple, keeping the index within
    // the table.
    if (option)
        out += kLetters[(10 - sum % 10) % 10];
    out += 'n';
    ReplaceData(data, length, out);
    return kBarCodeDone;
}
