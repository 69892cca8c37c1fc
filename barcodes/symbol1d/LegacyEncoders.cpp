// The encoders of the older keyword family ("_BARCODE_..."), writing for the
// older fonts: one font character per data character, digit pair or digit,
// with start, stop, guard and check characters. Options come from the
// settings record; a refusal leaves the encoder's error text as the data.
#include <cstring>
#include <string>

#include "barcodes/symbol1d/BarCodeEncoding.h"
#include "barcodes/symbol1d/BarCodeModule.h"

namespace {

using namespace barcode_prefs;

constexpr size_t kPascalRoom = 255;

// Copied with memcpy because the offset need not suit the alignment of T. T must be the exact type
// stored at that offset, since nothing here checks it.
template <class T>
T PrefAt(size_t offset)
{
    T value;
    std::memcpy(&value, BarCodePrefs() + offset, sizeof value);
    return value;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// An empty string passes, so a caller that indexes the data must check its length as well.
bool AllDigits(const std::string& s)
{
    for (char c : s)
        if (!IsDigit(c))
            return false;
    return true;
}
int32 Digit(char c) { return c - '0'; }

int32 Refuse(Ptr* data, int32* length, const char* text, int32 code)
{
    ReplaceData(data, length, text);
    return code;
}

// A result longer than a Pascal string is refused rather than cut.
int32 Finish(Ptr* data, int32* length, const std::string& result, const char* refusal)
{
    if (result.size() > kPascalRoom)
        return Refuse(data, length, refusal, kBarCodeRefused);
    ReplaceData(data, length, result);
    return kBarCodeDone;
}

// ---- Code 39 --------------------------------------------------------------------

constexpr const char* kCode39Characters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

// strchr also finds the terminating null, so without the test of c a zero byte would get the value
// 43. The position is the check value: 'A' is 10, space 38 and '%' 42.
int32 Code39Value(char c)
{
    const char* at = std::strchr(kCode39Characters, c);
    return at && c ? int32(at - kCode39Characters) : -1;
}

// The full-ASCII form; false when a byte above 127 stops the conversion.
bool Code39FullASCII(const std::string& in, std::string* out)
{
    out->clear();
    for (char ch : in) {
        const uint8 c = uint8(ch);
        // Full ASCII has no form for a byte above 127; it is refused, not dropped.
        if (c > 127)
            return false;
        // Each byte becomes one character or a shift character and a letter, so the text at most
        // doubles. For example 'a' gives "+A", byte 27 gives "%A", ';' gives "%F" and '{' (123)
        // gives "%P".
        if (c == 0)
            *out += "%U";
        else if (c <= 26)
            *out += std::string("$") + char('A' + c - 1);
        else if (c <= 31)
            *out += std::string("%") + char('A' + c - 27);
        else if (c == ' ' || c == '-' || c == '.' || IsDigit(char(c)) || (c >= 'A' && c <= 'Z'))
            *out += char(c);
        else if (c >= '!' && c <= ',')
            *out += std::string("/") + char('A' + c - '!');
        else if (c == '/')
            *out += "/O";
        else if (c == ':')
            *out += "/Z";
        else if (c >= ';' && c <= '?')
            *out += std::string("%") + char('F' + c - ';');
        else if (c == '@')
            *out += "%V";
        else if (c >= '[' && c <= '_')
            *out += std::string("%") + char('K' + c - '[');
        else if (c == '`')
            *out += "%W";
        else if (c >= 'a' && c <= 'z')
            *out += std::string("+") + char('A' + c - 'a');
        else
            *out += std::string("%") + char('P' + c - 123);
    }
    return true;
}

// ---- EAN, JAN and UPC (older font) ---------------------------------------------

char SetA(char d) { return char(Digit(d) + 33); }
// The three Set functions take the digit character, while Small takes its value. '3' gives 110
// here and 100 in SetC, and Small(3) gives 120.
char SetB(char d) { return char(Digit(d) + 107); }
char SetC(char d) { return char(Digit(d) + 97); }
char Small(int32 d) { return char(d + 117); }

// No digits give an empty string, so callers can append the result without testing for an add-on.
std::string AddOn(const std::string& digits)
{
    if (digits.empty())
        return {};
    const std::string parity = AddOnParity(digits);
    std::string out = "+";
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0)
            out += '-';
        // The parity letter at the same index picks the glyph range: digit 4 is 89 under 'A' and
        // 132 otherwise.
        out += char(parity[i] == 'A' ? Digit(digits[i]) + 85 : Digit(digits[i]) + 128);
    }
    return out;
}

}  // namespace

// Characters other than digits are skipped, so "12345-6789" counts as nine digits. Only the digits
// reach the result.
int32 EncodePostnetLegacy(Ptr* data, int32* length)
{
    const std::string in = DataBytes(*data, *length);
    std::string digits;
    int32 sum = 0;
    for (char c : in) {
        if (IsDigit(c)) {
            digits += c;
            sum += Digit(c);
        }
    }
    const size_t n = digits.size();
    if (in.size() > kPascalRoom || (n != 5 && n != 9 && n != 11))
        return Refuse(data, length, kBadZipCodeText, kBarCodeRefused);
    // Brings the digit sum up to a multiple of 10. "12345" sums to 15, so 5 is added and the
    // result is "/123455/". The outer modulo turns 10 into 0 when the sum already is such a
    // multiple.
    digits += char('0' + (10 - sum % 10) % 10);
    return Finish(data, length, "/" + digits + "/", kBadZipCodeText);
}

int32 EncodeCodabarLegacy(Ptr* data, int32* length)
{
    const std::string in = DataBytes(*data, *length);
    if (in.size() > 250)
        return Refuse(data, length, "***Codabar Data Too Long***", kBarCodeRefused);
    if (!CheckBarCodeCharacters(in, kDigitClass, "-$:/.+"))
        return Refuse(data, length, "***Bad Codabar***", kBarCodeRefused);
    // The start and stop characters are single bytes from the settings record and are written as
    // found there, without a check against the data's character set.
    const std::string result =
        std::string(1, char(PrefAt<uint8>(kCodabarStart))) + in + char(PrefAt<uint8>(kCodabarStop));
    return Finish(data, length, result, "***Bad Codabar***");
}

// The caller fixes one code set for the whole symbol. Nothing switches sets on the way, so a
// character outside the set refuses all the data.
int32 EncodeCode128Legacy(Ptr* data, int32* length, char set)
{
    const std::string in = DataBytes(*data, *length);
    const char* refusal = set == 'A' ? "***Bad Code 128 A***" : set == 'B' ? "***Bad Code 128 B***" : "***Bad Code 128 C***";
    if (in.size() > kPascalRoom)
        return Refuse(data, length, refusal, kBarCodeRefused);
    const int32 start = set == 'A' ? 103 : set == 'B' ? 104 : 105;
    std::string body;
    int32 sum = start, position = 1;
    // Keeps the written byte and the weighted sum in step. The first character has weight 1, and
    // the start value is already in the sum. At 255 characters the sum stays far below the int32
    // limit.
    auto add = [&](int32 value, uint8 written) {
        body += char(written);
        sum += value * position++;
    };
    if (set == 'C') {
        // Set C holds digit pairs, so an odd count gets a leading zero: "123" is written as the
        // pairs 01 and 23.
        const std::string digits = in.size() % 2 ? "0" + in : in;
        if (!AllDigits(digits))
            return Refuse(data, length, refusal, kBarCodeRefused);
        for (size_t i = 0; i < digits.size(); i += 2) {
            const int32 v = Digit(digits[i]) * 10 + Digit(digits[i + 1]);
            // A pair is written as its value plus 32, so 23 becomes byte 55. Values 0 and 95 have
            // bytes of their own, 192 and 139.
            add(v, uint8(v == 0 ? 192 : v == 95 ? 139 : v + 32));
        }
    } else {
        for (char ch : in) {
            const uint8 c = uint8(ch);
            // Space and apostrophe keep their values 0 and 7 in the sum but are written as bytes
            // 192 and 193.
            if (c == ' ')
                add(0, 192);
            else if (c == '\'')
                add(7, 193);
            // Set A's control bytes (values 64 to 95) are refused: text
            // composes them as spaces, so no font draws their bars.
            else if ((c >= 33 && c <= 95) || (c >= 128 && c <= 134) || (set == 'B' && c >= 96 && c <= 127))
                add(c - 32, c);
            else
                return Refuse(data, length, refusal, kBarCodeRefused);
        }
    }
    // In set B, "A" has value 33, so the sum is 104 + 33 = 137 and the check value 34, written as
    // byte 66. A check of 0 is written as 145, not as the 192 that stands for 0 in the data.
    const int32 check = sum % 103;
    const uint8 checkByte = uint8(check == 0 ? 145 : check == 95 ? 139 : check + 32);
    // Start values 103 to 105 become bytes 135 to 137. Byte 138 closes the symbol in all three
    // sets.
    std::string result(1, char(135 + (start - 103)));
    result += body;
    result += char(checkByte);
    result += char(138);
    return Finish(data, length, result, refusal);
}

int32 EncodeCode39Legacy(Ptr* data, int32* length, bool fullASCII)
{
    std::string text = DataBytes(*data, *length);
    constexpr const char* kRefusal = "***Bad Code 39***";
    // Full ASCII can turn each byte into two characters, so 127 bytes may grow to 254. Finish
    // still counts the start, stop and check characters and may refuse such a result.
    if (text.size() > (fullASCII ? 127u : kPascalRoom))
        return Refuse(data, length, kRefusal, kBarCodeRefused);
    if (fullASCII) {
        std::string converted;
        // If the conversion fails, text keeps its original bytes. The byte above 127 that stopped
        // it then fails the digit test or Code39Value below, so the data is refused there.
        if (Code39FullASCII(text, &converted))
            text = converted;
    }
    const int16 mode = PrefAt<int16>(kCode39Check);
    std::string body;
    // Zero means that no check character is written. The digit '0' is a different, non-zero char,
    // so it is still appended below.
    char check = 0;
    if (mode == 1) {
        if (!AllDigits(text))
            return Refuse(data, length, kRefusal, kBarCodeRefused);
        int32 total = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            int32 d = Digit(text[i]);
            // Doubling starts with the first digit, counted from the left, and a two-digit product
            // is replaced by the sum of its digits. "123" gives 2 + 2 + 6 = 10 and the check digit
            // 0.
            if (i % 2 == 0) {
                d *= 2;
                d = d / 10 + d % 10;
            }
            total += d;
        }
        body = text;
        check = char('0' + (10 - total % 10) % 10);
    } else {
        int32 sum = 0;
        for (char c : text) {
            const int32 v = Code39Value(c);
            if (v < 0)
                return Refuse(data, length, kRefusal, kBarCodeRefused);
            sum += v;
            // A space counts with its value 38 but is written as '!'. The sum has to use the
            // original character, because '!' has no value in the table.
            body += c == ' ' ? '!' : c;
        }
        // Any mode other than 0 and 1 adds the modulo 43 character. "A B" sums to 10 + 38 + 11 =
        // 59, which leaves 16 and gives 'G'.
        if (mode != 0) {
            check = kCode39Characters[sum % 43];
            if (check == ' ')
                check = '!';
        }
    }
    const char startStop = PrefAt<uint8>(kCode39StartStop) ? '*' : '#';
    std::string result(1, startStop);
    result += body;
    if (check)
        result += check;
    result += startStop;
    return Finish(data, length, result, kRefusal);
}

// Takes 12 digits without a check digit, alone or followed by an add-on of 2 or 5. Thirteen digits
// are refused, so a supplied check digit is not accepted here.
int32 EncodeEAN13Legacy(Ptr* data, int32* length)
{
    const std::string in = DataBytes(*data, *length);
    constexpr const char* kRefusal = "***Bad EAN-13***";
    if ((in.size() != 12 && in.size() != 14 && in.size() != 17) || !AllDigits(in))
        return Refuse(data, length, kRefusal, kBarCodeRefused);
    const std::string number = in.substr(0, 12);
    const std::string addOn = in.size() == 14 ? in.substr(12) : in.size() == 17 ? in.substr(12) : "";
    const int32 check = Mod10Weight3FromRight(number);
    const char* parity = EAN13Parity(Digit(number[0]));
    std::string result(1, char(Digit(number[0]) + 138));
    result += '<';
    // The first digit has no glyph from SetA, SetB or SetC. It selects the parity pattern that
    // decides the set of each of the next six digits.
    for (int32 i = 1; i <= 6; ++i)
        result += parity[i - 1] == 'A' ? SetA(number[size_t(i)]) : SetB(number[size_t(i)]);
    result += '=';
    for (int32 i = 7; i < 12; ++i)
        result += SetC(number[size_t(i)]);
    result += SetC(char('0' + check));
    result += '<';
    result += AddOn(addOn);
    return Finish(data, length, result, kRefusal);
}

// EncodeEAN13Legacy does all the work. On failure only the error text changes, and the status code
// is passed on.
int32 EncodeJAN13Legacy(Ptr* data, int32* length)
{
    const int32 status = EncodeEAN13Legacy(data, length);
    if (status != kBarCodeDone)
        ReplaceData(data, length, "***Bad JAN-13***");
    return status;
}

// With asText the digits go out without start, stop or bar letters, and no check digit is
// computed. Such text gets a leading zero only when its length is odd and checkDigit is off.
int32 EncodeI2of5Legacy(Ptr* data, int32* length, bool checkDigit, bool asText)
{
    std::string digits = DataBytes(*data, *length);
    constexpr const char* kRefusal = "***Bad Int. 2 of 5***";
    if (digits.size() > kPascalRoom || !AllDigits(digits))
        return Refuse(data, length, kRefusal, kBarCodeRefused);
    if (asText) {
        if (digits.size() % 2 && !checkDigit)
            digits = "0" + digits;
        return Finish(data, length, digits, kRefusal);
    }
    // The count including the check digit must be even, as digits are drawn in pairs. With a check
    // digit "1234" becomes "01234"; without one "123" becomes "0123".
    if ((digits.size() % 2 == 1) != checkDigit)
        digits = "0" + digits;
    if (checkDigit) {
        int32 sum = 0;
        // The padded length is odd here, so the first and the last digit both weigh 3. "01234"
        // gives 0 + 1 + 6 + 3 + 12 = 22 and the check digit 8.
        for (size_t i = 0; i < digits.size(); ++i)
            sum += Digit(digits[i]) * (i % 2 == 0 ? 3 : 1);
        digits += char('0' + (10 - sum % 10) % 10);
    }
    static const char* const kPatterns[10] = {"nnwwn", "wnnnw", "nwnnw", "wwnnn", "nnwnw",
                                              "wnwnn", "nwwnn", "nnnww", "wnnwn", "nwnwn"};
    std::string result = "<";
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        const char* bars = kPatterns[Digit(digits[i])];
        const char* spaces = kPatterns[Digit(digits[i + 1])];
        // The first digit of a pair sets the bar widths and the second the spaces between them.
        // One letter holds a bar and its space, from 'A' for both narrow to 'D' for both wide, so
        // the pair 12 becomes "CBAAD".
        for (int32 k = 0; k < 5; ++k)
            result += char('A' + (bars[k] == 'w' ? 2 : 0) + (spaces[k] == 'w' ? 1 : 0));
    }
    result += '>';
    return Finish(data, length, result, kRefusal);
}

int32 EncodeMSIPlesseyLegacy(Ptr* data, int32* length, int16 firstMode, int16 secondMode)
{
    std::string digits = DataBytes(*data, *length);
    // At most 250 digits pass, which leaves room for two check digits and the two guards within
    // 255 characters.
    if (digits.size() >= 251)
        return Refuse(data, length, "***Bad MSI Plessey Bar Code, Data Too Long***", kBarCodeRefused);
    if (!AllDigits(digits))
        return Refuse(data, length, "***Bad MSI Plessey***", kBarCodeRefused);
    // The modes apply in order, so a second check digit also covers the first. A mode other than 1
    // or 2 adds nothing.
    for (int16 mode : {firstMode, secondMode}) {
        if (mode == 1) {
            digits += char('0' + MSIMod10Check(digits));
        } else if (mode == 2) {
            int32 sum = 0, weight = 2;
            for (size_t k = digits.size(); k-- > 0;) {
                sum += Digit(digits[k]) * weight;
                weight = weight == 7 ? 2 : weight + 1;
            }
            // A remainder of 1 would need the check value 10, which is not one digit. "6" gives 12
            // and is refused, while "1" gives 2 and gets the check digit 9.
            if (sum % 11 == 1)
                return Refuse(data, length, "***Invalid MSI Plessey Mod 11 Data***", kBarCodeMSIMod11);
            digits += char('0' + (11 - sum % 11) % 11);
        }
    }
    return Finish(data, length, "<" + digits + ">", "***Bad MSI Plessey***");
}

int32 EncodeUPCALegacy(Ptr* data, int32* length)
{
    const std::string in = DataBytes(*data, *length);
    constexpr const char* kRefusal = "***Bad UPC-A***";
    if ((in.size() != 11 && in.size() != 13 && in.size() != 16) || !AllDigits(in))
        return Refuse(data, length, kRefusal, kBarCodeRefused);
    const std::string number = in.substr(0, 11);
    const int32 check = Mod10Weight3FromRight(number);
    std::string result(1, Small(Digit(number[0])));
    result += '<';
    // The first digit is written twice, before the guard with Small and after it from a range of
    // its own. The check digit is treated likewise at the other end.
    result += char(Digit(number[0]) + 48);
    for (int32 i = 1; i <= 5; ++i)
        result += SetA(number[size_t(i)]);
    result += '=';
    for (int32 i = 6; i < 11; ++i)
        result += SetC(number[size_t(i)]);
    result += char(check + 65);
    result += '<';
    result += Small(check);
    result += AddOn(in.substr(11));
    return Finish(data, length, result, kRefusal);
}

int32 EncodeUPCELegacy(Ptr* data, int32* length)
{
    const std::string in = DataBytes(*data, *length);
    constexpr const char* kRefusal = "***Bad UPC-E***";
    if (!AllDigits(in))
        return Refuse(data, length, kRefusal, kBarCodeUPCEBadData);
    // This must come before in[0] is read, because empty data passes AllDigits.
    if (in.size() != 7 && in.size() != 11)
        return Refuse(data, length, kRefusal, kBarCodeUPCEBadLength);
    if (in[0] != '0')
        return Refuse(data, length, kRefusal, kBarCodeUPCEBadData);
    // The check digit belongs to the eleven-digit number, so the short form is expanded first.
    // SuppressUPCE then yields the six digits to draw, and a number it cannot shorten is refused.
    const std::string eleven = in.size() == 7 ? ExpandUPCE('0', in.substr(1)) : in;
    std::string six;
    if (!SuppressUPCE(eleven, &six))
        return Refuse(data, length, kRefusal, kBarCodeUPCEBadData);
    const int32 check = Mod10Weight3FromRight(eleven);
    // The check digit is not among the six drawn digits. It chooses their parity pattern, here for
    // number system 0.
    const char* parity = UPCEParity(check, 0);
    std::string result(1, Small(0));
    result += '<';
    for (int32 i = 0; i < 6; ++i)
        result += parity[i] == 'A' ? SetA(six[size_t(i)]) : SetB(six[size_t(i)]);
    result += '>';
    result += Small(check);
    return Finish(data, length, result, kRefusal);
}

int32 EncodeNotSupported(Ptr* data, int32* length)
{
    return Refuse(data, length, "NOT SUPPORTED", kBarCodeRefused);
}
