// The newer family's retail symbologies (EAN-8, EAN-13 and JAN-13, UPC-A,
// UPC-E) for the EAN/UPC font, where every digit of every character set is
// one glyph. A supplied check digit is dropped and computed again.
#include <string>

#include "barcodes/symbol1d/BarCodeEncoding.h"
#include "barcodes/symbol1d/BarCodeIDs.h"
#include "platform/sdk/PMString.h"

namespace {

using namespace barcode_keys;

int32 Digit(char c) { return c - '0'; }
char SetA(int32 d) { return char(d + 48); }
char SetB(int32 d) { return char(d + 65); }
char SetC(int32 d) { return char(d + 75); }
char LongNumberSystem(int32 d) { return char(d + 97); }
char LongCheck(int32 d) { return char(d + 107); }
// The ten glyphs lie in two runs: digits 0 to 4 at 85 to 89, and 5 to 9 at 117 to 121.
char HumanReadable(int32 d) { return char(d < 5 ? d + 85 : d + 112); }
constexpr char kGuard = '(', kCentre = '*', kEndGuard = ')', kAddOnStart = '+', kAddOnDelimiter = '!';
// Both strings are indexed by the digit and must keep ten characters in digit order. Digit 4 is
// '&' here and '[' in kAddOnB.
constexpr const char* kAddOnA = "\"#$%&,./:;";
constexpr const char* kAddOnB = "z=?@[\\]_{}";

std::string AddOn(const std::string& digits)
{
    if (digits.empty())
        return {};
    const std::string parity = AddOnParity(digits);
    std::string out(1, kAddOnStart);
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0)
            out += kAddOnDelimiter;
        out += (parity[i] == 'A' ? kAddOnA : kAddOnB)[Digit(digits[i])];
    }
    return out;
}

// Expects eleven digits without the check digit, which it computes. EncodeUPCE calls it too, for
// numbers with no short form. "03600029145" has the check digit 2 and becomes "U(a36000*MTLOPm(W":
// the first digit and the check digit each appear inside and outside the guards.
std::string UPCASymbol(const std::string& eleven)
{
    const int32 check = Mod10Weight3FromRight(eleven);
    const int32 n = Digit(eleven[0]);
    std::string out(1, HumanReadable(n));
    out += kGuard;
    out += LongNumberSystem(n);
    for (int32 i = 1; i <= 5; ++i)
        out += SetA(Digit(eleven[size_t(i)]));
    out += kCentre;
    for (int32 i = 6; i <= 10; ++i)
        out += SetC(Digit(eleven[size_t(i)]));
    out += LongCheck(check);
    out += kGuard;
    out += HumanReadable(check);
    return out;
}

// The checks every retail encoder starts with.
int32 Refuse(Ptr* data, int32* length, PMString* hint, int32 code, const char* key, const PMString* p0 = nullptr,
             const PMString* p1 = nullptr)
{
    SetHint(hint, key, p0, p1);
    // The error text follows from the code, so a length refusal must pass kBarCodeLengthError to
    // show the length text.
    ReplaceData(data, length, code == kBarCodeLengthError ? kLengthErrorText : kDataErrorText);
    return code;
}

// The hint takes two lists of lengths, first those without a check digit and then those with it.
// The callers' arrays must keep that order.
int32 RefuseCount(Ptr* data, int32* length, PMString* hint, const int32* without, int32 withoutCount,
                  const int32* with, int32 withCount)
{
    PMString first, second;
    FormatLengthList(without, withoutCount, &first);
    FormatLengthList(with, withCount, &second);
    return Refuse(data, length, hint, kBarCodeLengthError, kLengthMustBe, &first, &second);
}

bool DigitsOnly(Ptr data, int32 length) { return CheckBarCodeCharacters(DataBytes(data, length), kDigitClass, nullptr); }

// EAN-8 and EAN-13: up to n + 1 digits, completed to n.
int32 PrepareEAN(Ptr* data, int32* length, PMString* hint, int32 n)
{
    ClearHint(hint);
    // One digit more than n is allowed for because the data may already carry its check digit.
    if (!IsLengthInRange(*length, 0, n + 1)) {
        SetHintNumbers(hint, kLengthLessThanOrCheckDigit, n, n + 1);
        ReplaceData(data, length, kLengthErrorText);
        return kBarCodeLengthError;
    }
    if (!DigitsOnly(*data, *length))
        return Refuse(data, length, hint, kBarCodeDataError, kDigitsOnly);
    // The supplied check digit goes first and the zeros come after, so the encoders can index n
    // digits. For EAN-8 "1234" becomes "0001234".
    DropSuppliedCheckDigit(data, length, n);
    PadBarCodeDataLeft(data, length, n, '0');
    return kBarCodeDone;
}

}  // namespace

// "1234567" has the check digit 0 and becomes "(1234*PQRK(", the left half in set A and the right
// half, check digit included, in set C.
int32 EncodeEAN8(Ptr* data, int32* length, PMString* hint)
{
    if (const int32 status = PrepareEAN(data, length, hint, 7); status != kBarCodeDone)
        return status;
    const std::string d = DataBytes(*data, *length);
    std::string out(1, kGuard);
    for (int32 i = 0; i < 4; ++i)
        out += SetA(Digit(d[size_t(i)]));
    out += kCentre;
    for (int32 i = 4; i < 7; ++i)
        out += SetC(Digit(d[size_t(i)]));
    out += SetC(Mod10Weight3FromRight(d));
    out += kGuard;
    ReplaceData(data, length, out);
    return kBarCodeDone;
}

int32 EncodeEAN13(Ptr* data, int32* length, PMString* hint)
{
    if (const int32 status = PrepareEAN(data, length, hint, 12); status != kBarCodeDone)
        return status;
    const std::string d = DataBytes(*data, *length);
    // The first digit is printed before the guard but has no bars of its own. A reader recovers it
    // from the A and B pattern of the next six digits.
    const char* parity = EAN13Parity(Digit(d[0]));
    std::string out(1, HumanReadable(Digit(d[0])));
    out += kGuard;
    for (int32 i = 1; i <= 6; ++i)
        out += parity[i - 1] == 'A' ? SetA(Digit(d[size_t(i)])) : SetB(Digit(d[size_t(i)]));
    out += kCentre;
    for (int32 i = 7; i < 12; ++i)
        out += SetC(Digit(d[size_t(i)]));
    out += SetC(Mod10Weight3FromRight(d));
    out += kGuard;
    ReplaceData(data, length, out);
    return kBarCodeDone;
}

int32 EncodeUPCA(Ptr* data, int32* length, PMString* hint)
{
    ClearHint(hint);
    // Eleven digits, an optional check digit, and an optional add-on of 2 or 5 digits give these
    // six lengths, all different, so the length alone tells which parts are present.
    static const int32 kAccepted[] = {11, 12, 13, 14, 16, 17};
    static const int32 kWithout[] = {11, 13, 16}, kWith[] = {12, 14, 17};
    if (!IsLengthInList(*length, kAccepted, 6))
        return RefuseCount(data, length, hint, kWithout, 3, kWith, 3);
    if (!DigitsOnly(*data, *length))
        return Refuse(data, length, hint, kBarCodeDataError, kDigitsOnly);
    std::string d = DataBytes(*data, *length);
    // Without an add-on the check digit is last. With one it sits at index 11, in front of the
    // add-on, and must be cut out there so that substr(11) below yields only add-on digits.
    if (d.size() == 12)
        d.pop_back();
    else if (d.size() == 14 || d.size() == 17)
        d.erase(11, 1);
    ReplaceData(data, length, UPCASymbol(d.substr(0, 11)) + AddOn(d.substr(11)));
    return kBarCodeDone;
}

int32 EncodeUPCE(Ptr* data, int32* length, PMString* hint)
{
    ClearHint(hint);
    static const int32 kAccepted[] = {7, 8, 11, 12};
    static const int32 kWithout[] = {7, 11}, kWith[] = {8, 12};
    if (!IsLengthInList(*length, kAccepted, 4))
        return RefuseCount(data, length, hint, kWithout, 2, kWith, 2);
    if (!DigitsOnly(*data, *length))
        return Refuse(data, length, hint, kBarCodeDataError, kDigitsOnly);
    std::string d = DataBytes(*data, *length);
    // UPC-E exists for number systems 0 and 1 only; no parity pattern draws
    // another, so no reader would take the symbol.
    if (d[0] != '0' && d[0] != '1') {
        // No hint is set for this refusal, so the one cleared at the top stays as it is.
        ReplaceData(data, length, kDataErrorText);
        return kBarCodeDataError;
    }
    // Leaves 7 digits, the number system and the six short ones, or the full 11. The check digit
    // is always computed from the eleven-digit form.
    if (d.size() == 8 || d.size() == 12)
        d.pop_back();
    const std::string eleven = d.size() == 7 ? ExpandUPCE(d[0], d.substr(1)) : d;
    const int32 check = Mod10Weight3FromRight(eleven);
    std::string six;
    // A number that cannot be shortened is drawn as a full UPC-A symbol and reported as done,
    // where EncodeUPCELegacy refuses it.
    if (!SuppressUPCE(eleven, &six)) {
        ReplaceData(data, length, UPCASymbol(eleven));
        return kBarCodeDone;
    }
    const int32 system = Digit(eleven[0]);
    // The number system and the check digit together choose the parity pattern. Neither is among
    // the six drawn digits; both are printed outside the guards.
    const char* parity = UPCEParity(check, system);
    std::string out(1, HumanReadable(system));
    out += kGuard;
    for (int32 i = 0; i < 6; ++i)
        out += parity[i] == 'A' ? SetA(Digit(six[size_t(i)])) : SetB(Digit(six[size_t(i)]));
    out += kEndGuard;
    out += HumanReadable(check);
    ReplaceData(data, length, out);
    return kBarCodeDone;
}
