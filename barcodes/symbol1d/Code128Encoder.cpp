// The newer family's Code 128: it chooses the code sets itself, packing runs
// of digits two to a symbol, and writes three bar-and-space letters per
// symbol. Tilde escapes insert bytes and modulo 10 check digits.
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

std::string ExpandCode128Escapes(const std::string& text)
{
    std::string out;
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
                i += 4;
                continue;
            }
            if (IsDigit(a) && IsDigit(b) && IsDigit(c)) {
                const int32 value = (a - '0') * 100 + (b - '0') * 10 + (c - '0');
                out += char(uint8(value));
                i += 4;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

// The symbol stream of the data, after its start symbol.
std::vector<int32> Code128Symbols(const std::string& data, int32* start)
{
    const size_t n = data.size();
    const auto byte = [&](size_t i) { return uint8(data[i]); };
    const auto fourDigits = [&](size_t i) {
        return i + 3 < n && IsDigit(byte(i)) && IsDigit(byte(i + 1)) && IsDigit(byte(i + 2)) && IsDigit(byte(i + 3));
    };
    *start = kStartB;
    if (n > 0) {
        const uint8 first = byte(0);
        if (first < 32)
            *start = kStartA;
        if (fourDigits(0) || first == 202 || first >= 212)
            *start = kStartC;
    }
    char set = *start == kStartA ? 'A' : *start == kStartB ? 'B' : 'C';
    std::vector<int32> symbols;
    for (size_t i = 0; i < n;) {
        const uint8 c = byte(i);
        if (c >= 202 && c <= 218) {
            symbols.push_back(kFNC1);
            ++i;
            continue;
        }
        if (const int32 f = FunctionValue(c); f >= 0) {
            if (set == 'C') {
                symbols.push_back(kCodeB);
                set = 'B';
            }
            symbols.push_back(f);
            ++i;
            continue;
        }
        if (fourDigits(i) || (set == 'C' && i + 1 < n && IsDigit(c) && IsDigit(byte(i + 1)))) {
            if (set != 'C') {
                size_t run = 0;
                while (i + run < n && IsDigit(byte(i + run)))
                    ++run;
                if (run % 2) {
                    symbols.push_back(c - 32);
                    ++i;
                }
                symbols.push_back(kCodeC);
                set = 'C';
            }
            symbols.push_back((byte(i) - '0') * 10 + (byte(i + 1) - '0'));
            i += 2;
            continue;
        }
        if (c < 32 || (set == 'A' && c >= 33 && c <= 95)) {
            if (set != 'A') {
                symbols.push_back(kCodeA);
                set = 'A';
            }
            symbols.push_back(c < 32 ? c + 64 : c - 32);
        } else if (c <= 126) {
            if (set != 'B') {
                symbols.push_back(kCodeB);
                set = 'B';
            }
            symbols.push_back(c - 32);
        }
        // 127 and the bytes no rule draws leave no symbol.
        ++i;
    }
    return symbols;
}

int32 EncodeCode128(Ptr* data, int32* length, PMString* hint)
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
    if (HasCode128Escapes(text))
        text = ExpandCode128Escapes(text);
    int32 start = kStartB;
    const std::vector<int32> symbols = Code128Symbols(text, &start);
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
