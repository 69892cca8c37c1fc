// The newer family's Code 128: it chooses the code sets itself, packing runs
// of digits two to a symbol, and writes three bar-and-space letters per
// symbol. Tilde escapes insert bytes and modulo 10 check digits. Every
// byte the data holds is drawn (from 128 up as FNC4 and the byte less 128)
// or the data is refused; nothing is left out.
#include <string>
#include <vector>

#include "barcodes/symbol1d/BarCodeEncoding.h"
#include "barcodes/symbol1d/BarCodeIDs.h"
#include "platform/sdk/PMString.h"

namespace {

constexpr int32 kCodeC = 99, kCodeB = 100, kCodeA = 101, kFNC1 = 102;
constexpr int32 kStartA = 103, kStartB = 104, kStartC = 105;

// Module widths (bar, space, bar, space, bar, space) of the values 0 to 105.
const char* const kPatterns[106] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232",
};

bool IsDigit(uint8 c) { return c >= '0' && c <= '9'; }

void AppendSymbol(std::string* out, int32 value)
{
    const char* w = kPatterns[value];
    for (int32 k = 0; k < 6; k += 2)
        *out += BarSpaceLetter(w[k] - '0', w[k + 1] - '0');
}

int32 FunctionValue(uint8 c)
{
    switch (c) {
    case 195: return 95;
    case 196: return 96;
    case 197: return 97;
    case 198: return 98;
    case 200: return 100;
    default: return -1;
    }
}

}  // namespace

bool HasCode128Escapes(const std::string& text)
{
    if (!text.empty() && text[0] == '(')
        return true;
    for (size_t i = 0; i + 3 < text.size(); ++i) {
        if (text[i] != '~')
            continue;
        const uint8 a = uint8(text[i + 1]), b = uint8(text[i + 2]), c = uint8(text[i + 3]);
        if ((a == 'm' && IsDigit(b) && IsDigit(c)) || (IsDigit(a) && IsDigit(b) && IsDigit(c)))
            return true;
    }
    return false;
}

char Mod10CheckCharacter(const std::string& digits) { return char('0' + Mod10Weight3FromRight(digits)); }

// False when an escape names no byte (above 255). escapedBytes, when given,
// marks each byte of the result that a ~NNN escape wrote.
bool ExpandCode128Escapes(const std::string& text, std::string* expanded, std::vector<bool>* escapedBytes)
{
    std::string& out = *expanded;
    out.clear();
    if (escapedBytes)
        escapedBytes->clear();
    auto mark = [&](bool escaped) {
        if (escapedBytes)
            escapedBytes->resize(out.size(), false), escapedBytes->back() = escaped;
    };
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '~' && i + 3 < text.size()) {
            const uint8 a = uint8(text[i + 1]), b = uint8(text[i + 2]), c = uint8(text[i + 3]);
            if (a == 'm' && IsDigit(b) && IsDigit(c)) {
                const size_t count = size_t((b - '0') * 10 + (c - '0'));
                std::string digits;
                for (size_t k = out.size(); k-- > 0 && digits.size() < count;)
                    if (IsDigit(uint8(out[k])))
                        digits.insert(digits.begin(), out[k]);
                out += Mod10CheckCharacter(digits);
                mark(false);
                i += 4;
                continue;
            }
            if (IsDigit(a) && IsDigit(b) && IsDigit(c)) {
                const int32 value = (a - '0') * 100 + (b - '0') * 10 + (c - '0');
                if (value > 255)
                    return false;
                out += char(uint8(value));
                mark(true);
                i += 4;
                continue;
            }
        }
        out += text[i++];
        mark(false);
    }
    return true;
}

namespace {

constexpr int32 kShift = 98;
constexpr uint8 kShiftByte = 198, kFNC4Byte = 200;

bool IsFNC1Byte(uint8 c) { return c >= 202 && c <= 218; }
bool IsFunctionByte(uint8 c) { return IsFNC1Byte(c) || FunctionValue(c) >= 0; }
bool InSetA(uint8 ch) { return ch <= 95; }
bool InSetB(uint8 ch) { return ch >= 32 && ch <= 127; }
int32 ValueIn(char set, uint8 ch) { return set == 'A' && ch < 32 ? ch + 64 : ch - 32; }
// FNC4 is value 101 in set A and 100 in set B (where 100 in set A and 101
// in set B switch sets).
int32 FNC4In(char set) { return set == 'A' ? kCodeA : kCodeB; }

// The symbols between the start and the check symbol. The set is tracked
// through every symbol, so that what a reader takes each value for is what
// the data meant: FNC4 takes the value of the set it is written in, SHIFT
// is followed by a character of the other set, and a byte from 128 up is
// FNC4 and its character less 128. False for data no symbol stream carries:
// a SHIFT or FNC4 byte not followed by a character it can apply to.
class Code128Stream {
public:
    // functions, when given, says which bytes may be function bytes; the
    // others are characters whatever their value (text converted from
    // UTF-8: its È is a letter, not FNC4).
    Code128Stream(const std::string& data, const std::vector<bool>* functions) : fData(data), fFunctions(functions)
    {
    }

    bool Encode(int32* start, std::vector<int32>* out)
    {
        *start = StartSymbol();
        fSet = *start == kStartA ? 'A' : *start == kStartB ? 'B' : 'C';
        const size_t n = fData.size();
        for (size_t i = 0; i < n;) {
            const uint8 c = Byte(i);
            // Digits are never function bytes: converted text packs them too.
            if (!MayBeFunction(i) && !StartsDigitPairs(i)) {
                if (c >= 128)
                    Extended(uint8(c - 128));
                else
                    Plain(c);
                ++i;
            } else if (IsFNC1Byte(c)) {
                fSymbols.push_back(kFNC1);
                ++i;
            } else if (c == kShiftByte) {
                if (fSet == 'C')
                    Switch('B');
                const char other = fSet == 'A' ? 'B' : 'A';
                if (!IsPlainCharacter(i + 1) || !(other == 'A' ? InSetA(Byte(i + 1)) : InSetB(Byte(i + 1))))
                    return false;
                fSymbols.push_back(kShift);
                fSymbols.push_back(ValueIn(other, Byte(i + 1)));
                i += 2;
            } else if (c == kFNC4Byte) {
                // FNC4 FNC4 would latch the extended set, so what follows
                // must be a plain character.
                if (!IsPlainCharacter(i + 1))
                    return false;
                Extended(Byte(i + 1));
                i += 2;
            } else if (const int32 f = FunctionValue(c); f >= 0) {
                if (fSet == 'C')
                    Switch('B');
                fSymbols.push_back(f);
                ++i;
            } else if (StartsDigitPairs(i)) {
                if (fSet != 'C') {
                    size_t run = 0;
                    while (i + run < n && IsDigit(Byte(i + run)))
                        ++run;
                    if (run % 2) {
                        fSymbols.push_back(c - 32);
                        ++i;
                    }
                    Switch('C');
                }
                fSymbols.push_back((Byte(i) - '0') * 10 + (Byte(i + 1) - '0'));
                i += 2;
            } else if (c >= 128) {
                Extended(uint8(c - 128));
                ++i;
            } else {
                Plain(c);
                ++i;
            }
        }
        *out = std::move(fSymbols);
        return true;
    }

private:
    uint8 Byte(size_t i) const { return uint8(fData[i]); }
    bool MayBeFunction(size_t i) const { return !fFunctions || (i < fFunctions->size() && (*fFunctions)[i]); }

    void Plain(uint8 c)
    {
        if (c < 32 || (fSet == 'A' && c >= 33 && c <= 95))
            Switch('A');
        else
            Switch('B');
        fSymbols.push_back(ValueIn(fSet, c));
    }

    bool FourDigits(size_t i) const
    {
        return i + 3 < fData.size() && IsDigit(Byte(i)) && IsDigit(Byte(i + 1)) && IsDigit(Byte(i + 2)) &&
               IsDigit(Byte(i + 3));
    }

    bool StartsDigitPairs(size_t i) const
    {
        return FourDigits(i) || (fSet == 'C' && i + 1 < fData.size() && IsDigit(Byte(i)) && IsDigit(Byte(i + 1)));
    }

    bool IsPlainCharacter(size_t i) const { return i < fData.size() && Byte(i) < 128; }

    int32 StartSymbol() const
    {
        if (fData.empty())
            return kStartB;
        const uint8 first = Byte(0);
        const bool function = MayBeFunction(0) && IsFunctionByte(first);
        if (FourDigits(0) || (function && (first == 202 || first >= 212)))
            return kStartC;
        const uint8 ch = first >= 128 && !function ? uint8(first - 128) : first;
        return ch < 32 ? kStartA : kStartB;
    }

    void Switch(char set)
    {
        if (fSet == set)
            return;
        fSymbols.push_back(set == 'A' ? kCodeA : set == 'B' ? kCodeB : kCodeC);
        fSet = set;
    }

    // FNC4 and a character, in the set that holds the character.
    void Extended(uint8 ch)
    {
        if (fSet == 'C' || !(fSet == 'A' ? InSetA(ch) : InSetB(ch)))
            Switch(ch < 32 ? 'A' : 'B');
        fSymbols.push_back(FNC4In(fSet));
        fSymbols.push_back(ValueIn(fSet, ch));
    }

    const std::string& fData;
    const std::vector<bool>* fFunctions;
    std::vector<int32> fSymbols;
    char fSet = 'B';
};

}  // namespace

int32 EncodeCode128(Ptr* data, int32* length, PMString* hint, bool convertedText)
{
    ClearHint(hint);
    if (!IsLengthInRange(*length, 0, 255)) {
        SetHintNumbers(hint, barcode_keys::kLengthLessThan, 255);
        ReplaceData(data, length, kLengthErrorText);
        return kBarCodeLengthError;
    }
    std::string text = DataBytes(*data, *length);
    if (text.empty()) {
        ReplaceData(data, length, kProcessErrorText);
        return kBarCodeEmptyData;
    }
    int32 start = kStartB;
    std::vector<int32> symbols;
    const bool escaped = HasCode128Escapes(text);
    std::string expanded;
    // Converted text holds characters only: its function bytes come from
    // escapes alone.
    std::vector<bool> functions;
    if (convertedText && !escaped)
        functions.assign(text.size(), false);
    if ((escaped && !ExpandCode128Escapes(text, &expanded, convertedText ? &functions : nullptr)) ||
        !Code128Stream(escaped ? expanded : text, convertedText ? &functions : nullptr).Encode(&start, &symbols)) {
        ReplaceData(data, length, kDataErrorText);
        return kBarCodeDataError;
    }
    std::string out;
    AppendSymbol(&out, start);
    int32 sum = start;
    for (size_t k = 0; k < symbols.size(); ++k) {
        AppendSymbol(&out, symbols[k]);
        sum += symbols[k] * int32(k + 1);
    }
    AppendSymbol(&out, sum % 103);
    out += "GIAH";
    ReplaceData(data, length, out);
    return kBarCodeDone;
}
