// The encoding entry and what the encoders share (see BarCodeEncoding.h).
#include "barcodes/symbol1d/BarCodeEncoding.h"

#include <cstring>

#include "barcodes/symbol1d/BarCodeModule.h"
#include "common/StringHelpers.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/PMString.h"

namespace {

using namespace barcode_prefs;

// Turns the data of one bar-code request into the text its symbology needs. The entry looks up the
// type by keyword, converts and trims the data, then hands the same block to one encoder, whose
// status it returns. The caller's block and length are the working state: each step takes a copy
// of the bytes and puts its result back through ReplaceData. The type table and the settings are
// read during the call, so both must be filled before the first request. The check-digit and
// parity rules are plain calculations that expect digits already checked.
template <class T>
T PrefAt(size_t offset)
{
    T value;
    std::memcpy(&value, BarCodePrefs() + offset, sizeof value);
    return value;
}

}  // namespace

// ---- Blocks ---------------------------------------------------------------------

std::string DataBytes(Ptr data, int32 length)
{
    // The result is a copy, so it stays valid when ReplaceData disposes the block it came from. A
    // null block or a length of zero or less gives an empty string.
    return data && length > 0 ? std::string(data, size_t(length)) : std::string();
}

bool ReplaceData(Ptr* data, int32* length, std::string_view bytes)
{
    // One byte more than the data, left zero and not counted in the length. Empty data therefore
    // still gets a block of its own.
    Ptr block = NewPtrClear(Size(bytes.size() + 1));
    if (!block)
        return false;
    if (!bytes.empty())
        std::memcpy(block, bytes.data(), bytes.size());
    // The old block goes only after the copy, so bytes may point into it.
    if (*data && *data != block)
        DisposePtr(*data);
    *data = block;
    *length = int32(bytes.size());
    return true;
}

// ---- Shared services ------------------------------------------------------------

bool ConvertUTF8BarCodeData(Ptr* data, int32* length)
{
    bool carried = true;
    const std::string in = DataBytes(*data, *length);
    std::string out;
    const size_t n = in.size();
    for (size_t i = 0; i < n;) {
        const uint8 lead = uint8(in[i]);
        size_t follow = 0;
        // ASCII bytes keep this value, and so does any byte that is no lead byte, such as a lone
        // 0x80: with no followers it is written back as it stands.
        uint32 code = lead;
        // The masks keep the payload bits of the lead byte. C3 A9 gives 3, then (3 << 6) | 0x29 =
        // 0xE9, one output byte for two input bytes.
        if ((lead & 0xE0) == 0xC0) {
            follow = 1;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            follow = 2;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            follow = 3;
            code = lead & 0x07;
        }
        // A sequence cut off by the end of the data stands for itself.
        if (follow > 0 && i + follow >= n) {
            out.push_back(char(lead));
            ++i;
            continue;
        }
        for (size_t k = 1; k <= follow; ++k)
            code = (code << 6) | (uint8(in[i + k]) & 0x3F);
        if (code < 256) {
            out.push_back(char(code));
        } else {
            // E2 82 AC gives 0x20AC, which has no byte. A real U+00FF also yields 0xFF but leaves
            // the answer true, so only the answer tells the two apart.
            out.push_back(char(kUncarriedByte));
            carried = false;
        }
        i += follow + 1;
    }
    ReplaceData(data, length, out);
    return carried;
}

void TrimBarCodeData(Ptr* data, int32* length)
{
    const std::string in = DataBytes(*data, *length);
    // Data without outer spaces keeps its block. Only the space character counts, not tabs or line
    // ends.
    if (in.empty() || (in.front() != ' ' && in.back() != ' '))
        return;
    const size_t first = in.find_first_not_of(' ');
    // Data made of spaces alone is left as it is, for the encoder to judge.
    if (first == std::string::npos)
        return;
    const size_t last = in.find_last_not_of(' ');
    ReplaceData(data, length, std::string_view(in).substr(first, last - first + 1));
}

// A bound of 0 means no limit on that side, so (0, 0) accepts every length.
bool IsLengthInRange(int32 length, int32 smallest, int32 largest)
{
    return (smallest == 0 || length >= smallest) && (largest == 0 || length <= largest);
}

bool IsLengthInList(int32 length, const int32* list, int32 count)
{
    for (int32 i = 0; i < count; ++i)
        if (list[i] == length)
            return true;
    return false;
}

// Each byte must belong to a requested class or occur in extra, which may be null. Empty data
// passes, so a minimum length has to be checked separately.
bool CheckBarCodeCharacters(std::string_view data, int32 classes, const char* extra)
{
    for (char ch : data) {
        const uint8 c = uint8(ch);
        if ((classes & kDigitClass) && c >= '0' && c <= '9')
            continue;
        if ((classes & kUpperCaseClass) && c >= 'A' && c <= 'Z')
            continue;
        // strchr also finds the terminator, so without the test for 0 a zero byte in the data
        // would count as allowed.
        if (extra && c != 0 && std::strchr(extra, c))
            continue;
        return false;
    }
    return true;
}

// Acts only on exactly n + 1 characters: with n = 12, 13 characters lose the last one and any
// other length stays. The dropped digit is not compared with a computed one.
void DropSuppliedCheckDigit(Ptr* data, int32* length, int32 n)
{
    if (*length == n + 1)
        ReplaceData(data, length, DataBytes(*data, n));
}

void PadBarCodeDataLeft(Ptr* data, int32* length, int32 n, char fill)
{
    // "123" with n = 5 and fill '0' becomes "00123"; data of n or more characters is untouched.
    if (*length < n)
        ReplaceData(data, length, std::string(size_t(n - *length), fill) + DataBytes(*data, *length));
}

// With checkDigit set, one more digit is still to be added, so the data itself must be odd. "1234"
// becomes "01234", six digits with its check digit; without one, "123" becomes "0123".
void PadForEvenLength(Ptr* data, int32* length, bool checkDigit, char fill)
{
    const bool odd = *length % 2 != 0;
    if (odd != checkDigit)
        ReplaceData(data, length, std::string(1, fill) + DataBytes(*data, *length));
}

void FormatLengthList(const int32* numbers, int32 count, PMString* text)
{
    std::string out;
    for (int32 i = 0; i < count; ++i) {
        // {8, 10, 12} reads "8, 10 or 12" and {8, 10} reads "8 or 10".
        if (i > 0)
            out += i == count - 1 ? " or " : ", ";
        out += std::to_string(numbers[i]);
    }
    text->SetCString(out.c_str());
}

void ClearHint(PMString* hint)
{
    if (hint)
        hint->Clear();
}

void SetHint(PMString* hint, const char* key, const PMString* p0, const PMString* p1)
{
    if (!hint)
        return;
    PMString text(key);
    // Translation comes first because the parameters go into the translated text. The finished
    // text is then marked untranslatable so that it is not looked up as a key again.
    text.Translate();
    ReplaceParams(text, p0, p1);
    text.SetTranslatable(false);
    *hint = text;
}

void SetHintNumbers(PMString* hint, const char* key, int32 p0, int32 p1)
{
    PMString first, second;
    first.AppendNumber(p0);
    second.AppendNumber(p1);
    // A negative p1 means there is no second parameter; 0 is a real value.
    SetHint(hint, key, &first, p1 >= 0 ? &second : nullptr);
}

// The letters for 2 and 3 follow BarSpaceLetter: at ratio 3 a wide bar with a narrow space is 'A'
// + 4 * 2 = 'I'. A width of 2.5 is no whole number of modules, so it has letters beyond that
// scheme. Any ratio other than exactly 2.5 or 3.0 is drawn as 2.
TwoWidthLetters LettersForRatio(double ratio)
{
    if (ratio == 2.5)
        return {{{'W', 'X'}, {'Y', 'Z'}}};
    if (ratio == 3.0)
        return {{{'A', 'C'}, {'I', 'K'}}};
    return {{{'A', 'B'}, {'E', 'F'}}};
}

// ---- Published rules ------------------------------------------------------------

int32 Mod10Weight3FromRight(std::string_view digits)
{
    int32 sum = 0, weight = 3;
    // Counts down with an unsigned index and ends cleanly on empty input, whose check digit is 0.
    for (size_t i = digits.size(); i-- > 0;) {
        sum += (digits[i] - '0') * weight;
        weight = weight == 3 ? 1 : 3;
    }
    // "12345" sums to 15 + 4 + 9 + 2 + 3 = 33 and gives 7. The outer modulo turns 10 into 0 when
    // the sum is already a multiple of ten.
    return (10 - sum % 10) % 10;
}

// For "1234567" the odd positions form 1357, doubled 2714, with digit sum 14; the others add 2 + 4
// + 6 = 12. The total of 26 gives check digit 4.
int32 MSIMod10Check(std::string_view digits)
{
    std::string odd;
    int32 sum = 0;
    for (size_t k = 0; k < digits.size(); ++k) {
        if ((digits.size() - k) % 2 == 1)
            odd += digits[k];
        else
            sum += digits[k] - '0';
    }
    // Doubling the number is doubling its digit string from the right.
    int32 carry = 0;
    // Working on the digit string, not on an integer, keeps long data from overflowing.
    for (size_t k = odd.size(); k-- > 0;) {
        const int32 v = (odd[k] - '0') * 2 + carry;
        sum += v % 10;
        carry = v / 10;
    }
    // The last carry is the leading digit of the doubled number: "5" doubles to 10, which adds 0
    // here and 1 from the carry.
    sum += carry;
    return (10 - sum % 10) % 10;
}

const char* EAN13Parity(int32 firstDigit)
{
    static const char* const kParity[10] = {"AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                                            "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};
    return kParity[firstDigit % 10];
}

// Needs six digits, since the last one selects how the zeros return. With number system 0,
// "425261" becomes 04210000526, "123453" becomes 01230000045, "123454" becomes 01234000005 and
// "123457" becomes 01234500007.
std::string ExpandUPCE(char numberSystem, std::string_view six)
{
    std::string out(1, numberSystem);
    const char last = six[5];
    if (last <= '2') {
        out += six.substr(0, 2);
        out += last;
        out += "0000";
        out += six.substr(2, 3);
    } else if (last == '3') {
        out += six.substr(0, 3);
        out += "00000";
        out += six.substr(3, 2);
    } else if (last == '4') {
        out += six.substr(0, 4);
        out += "00000";
        out += six[4];
    } else {
        out += six.substr(0, 5);
        out += "0000";
        out += last;
    }
    return out;
}

// Inverse of ExpandUPCE; the number system digit is not part of the result, and six is untouched
// on false. The order of the tests matters: maker 12000 with item 00045 fits the first two, and
// the first one wins with "120450".
bool SuppressUPCE(std::string_view eleven, std::string* six)
{
    if (eleven.size() != 11)
        return false;
    const std::string_view maker = eleven.substr(1, 5), item = eleven.substr(6, 5);
    if (maker.substr(3) == "00" && maker[2] <= '2' && item.substr(0, 2) == "00") {
        *six = std::string(maker.substr(0, 2)) + std::string(item.substr(2, 3)) + maker[2];
        return true;
    }
    if (maker.substr(3) == "00" && item.substr(0, 3) == "000") {
        *six = std::string(maker.substr(0, 3)) + std::string(item.substr(3, 2)) + "3";
        return true;
    }
    if (maker[4] == '0' && item.substr(0, 4) == "0000") {
        *six = std::string(maker.substr(0, 4)) + item[4] + "4";
        return true;
    }
    // A last digit below 5 would be read back by ExpandUPCE as one of the other three forms.
    if (item.substr(0, 4) == "0000" && item[4] >= '5') {
        *six = std::string(maker) + item[4];
        return true;
    }
    return false;
}

const char* UPCEParity(int32 checkDigit, int32 numberSystem)
{
    static const char* const kSystem0[10] = {"BBBAAA", "BBABAA", "BBAABA", "BBAAAB", "BABBAA",
                                             "BAABBA", "BAAABB", "BABABA", "BABAAB", "BAABAB"};
    static const char* const kSystem1[10] = {"AAABBB", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                                             "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};
    // Any number system other than 1 uses the patterns of system 0.
    return numberSystem == 1 ? kSystem1[checkDigit % 10] : kSystem0[checkDigit % 10];
}

std::string AddOnParity(std::string_view digits)
{
    if (digits.size() == 2) {
        static const char* const kTwo[4] = {"AA", "AB", "BA", "BB"};
        // The two digits are taken as a number: "34" leaves 2 and gives "BA".
        return kTwo[((digits[0] - '0') * 10 + (digits[1] - '0')) % 4];
    }
    static const char* const kFive[10] = {"BBAAA", "BABAA", "BAABA", "BAAAB", "ABBAA",
                                          "AABBA", "AAABB", "ABABA", "ABAAB", "AABAB"};
    const auto d = [&](int i) { return digits[size_t(i)] - '0'; };
    // "52495" gives 3 * 14 + 9 * 11 = 141, hence entry 1, "BABAA". Every size but 2 arrives here,
    // so the caller must pass five digits.
    return kFive[(3 * (d(0) + d(2) + d(4)) + 9 * (d(1) + d(3))) % 10];
}

// ---- The entry ------------------------------------------------------------------

int16 FindBarCodeTypeCode(ConstStringPtr keyword)
{
    const BarCodeTypeRecord* table = BarCodeTypeTable();
    // A null keyword counts as empty, which keeps the comparison below from reading it.
    const uint8 n = keyword ? keyword[0] : 0;
    for (int32 row = 0; row < kBarCodeTypeRows && table[row].code != 0; ++row) {
        // The table keyword only has to begin the given one, so text may follow it. The first
        // fitting row wins, and a row with code 0 ends the search.
        const uint8 k = table[row].keyword[0];
        if (k <= n && std::memcmp(table[row].keyword + 1, keyword + 1, k) == 0)
            return table[row].code;
    }
    return 0;
}

int32 EncodeLinearBarCode(Ptr* data, ConstStringPtr keyword, int32* length, uint8 convertUTF8, int16* resolved,
                          uint8 option, PMString* hint, double ratio)
{
    const int16 type = FindBarCodeTypeCode(keyword);
    bool carried = true;
    // resolved is set only when a type is found and is not cleared otherwise, so the caller has to
    // preset it. For an unknown keyword the data is not converted, only trimmed, and the status is
    // still kBarCodeDone.
    if (type > 0) {
        if (resolved)
            *resolved = 1;
        if (convertUTF8)
            carried = ConvertUTF8BarCodeData(data, length);
    }
    TrimBarCodeData(data, length);
    if (type <= 0)
        return kBarCodeDone;
    // Every other encoder refuses the stand-in byte by its own character
    // check; Code 128 draws every byte, so it is refused here.
    if (!carried && type == kTypeCode128) {
        // This refusal gives no hint, so one left from earlier must not stay beside it.
        ClearHint(hint);
        ReplaceData(data, length, kDataErrorText);
        return kBarCodeDataError;
    }
    switch (type) {
    case kTypePostnetLegacy: return EncodePostnetLegacy(data, length);
    case kTypeIntelligentMail: return EncodeIntelligentMail(data, length, hint);
    case kTypeCodabarLegacy: return EncodeCodabarLegacy(data, length);
    case kTypeCode128ALegacy: return EncodeCode128Legacy(data, length, 'A');
    case kTypeCode128BLegacy: return EncodeCode128Legacy(data, length, 'B');
    case kTypeCode128CLegacy: return EncodeCode128Legacy(data, length, 'C');
    case kTypeCode39Legacy: return EncodeCode39Legacy(data, length, false);
    case kTypeCode39ASCIILegacy: return EncodeCode39Legacy(data, length, true);
    case kTypeEAN8: return EncodeEAN8(data, length, hint);
    case kTypeEAN13Legacy: return EncodeEAN13Legacy(data, length);
    // The older I2of5 and MSI types take their check-digit choice from the settings record; the
    // newer ones receive the request's option byte.
    case kTypeI2of5Legacy: return EncodeI2of5Legacy(data, length, PrefAt<uint8>(kI2of5Check) != 0, false);
    case kTypeI2of5TextLegacy: return EncodeI2of5Legacy(data, length, PrefAt<uint8>(kI2of5Check) != 0, true);
    case kTypeJAN13Legacy: return EncodeJAN13Legacy(data, length);
    case kTypeMSIPlesseyLegacy:
        return EncodeMSIPlesseyLegacy(data, length, PrefAt<int16>(kMSIFirst), PrefAt<int16>(kMSISecond));
    case kTypeUPCALegacy: return EncodeUPCALegacy(data, length);
    case kTypeUPCELegacy: return EncodeUPCELegacy(data, length);
    case kTypeCodabar: return EncodeCodabar(data, length, hint, ratio);
    case kTypeCode39: return EncodeCode39(data, length, option, hint, ratio);
    case kTypeCode128: return EncodeCode128(data, length, hint, convertUTF8 != 0);
    case kTypeEAN13:
    case kTypeJAN13: return EncodeEAN13(data, length, hint);
    case kTypeI2of5: return EncodeI2of5(data, length, option, hint, false, ratio);
    case kTypeI2of5Text: return EncodeI2of5(data, length, option, hint, true, ratio);
    case kTypeMSI: return EncodeMSI(data, length, option, hint, ratio);
    case kTypeUPCA: return EncodeUPCA(data, length, hint);
    case kTypeUPCE: return EncodeUPCE(data, length, hint);
    case kTypePostnet: return EncodePostnet(data, length, option);
    // Every code in the type table has a case above; a new row needs its own, or its data ends
    // here.
    default: return EncodeNotSupported(data, length);
    }
}
