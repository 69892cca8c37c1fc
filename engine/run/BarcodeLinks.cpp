// Bar-code keyword links (see BarcodeLinks.h).
#include "engine/run/BarcodeLinks.h"

#include <cstring>
#include <string>

#include "common/StringHelpers.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/ValueChecks.h"
#include "engine/fetch/LinkDataFetch.h"
#include "engine/requests/RequestWrappers.h"
#include "common/IntelligentMail.h"
#include "engine/run/KeywordLinks.h"
#include "engine/shell/Alerts.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/PMString.h"

namespace {

// Turns the value of a bar-code keyword link into the text that is set in its place.
// GetBarcodeLinkValue is the entry: it picks an encoder by the keyword's translated name, here for
// three keywords and by a request for the rest, and then raises an alert for three of the result
// codes. The value travels as a block and a length that the steps replace in place, so on an error
// the value itself becomes the error text. A details string carries the specific hint from the
// encoder to that alert.
constexpr const char* kPostnetKey = "0x1B9D00kVXCVKeywordLinksBarcodePostnetKeywordStringKey";
constexpr const char* kIntelligentMailKey = "0x1B9D00kVXCVKeywordLinksBarcodeUSPSIMKeywordStringKey";
constexpr const char* kLetterPostnetKey = "0x1B9D00kVXCVKeywordLinksBarcodeZPXPostnetKeywordStringKey";
constexpr const char* kBadZipKey = "0x1B9E00kVXCVErrorBadZipCode";
constexpr const char* kPostnetAlertKey = "0x1B9E00kVXCVErrorTranslatingPostNetBarCode";
constexpr const char* kPopupItemKeys[] = {
    "0x1B9B00kVXCVVariableLinksBarcodeFormatPopupItem0Key",
    "0x1B9B00kVXCVVariableLinksBarcodeFormatPopupItem1Key",
    "0x1B9B00kVXCVVariableLinksBarcodeFormatPopupItem2Key",
};

// Indexed by the digit's value, three letters a digit: 7 gives "ljn".
constexpr const char* kLetterCodes[10] = {"mjo", "jkn", "jln", "jmo", "kjn", "kko", "klo", "ljn", "lko", "llo"};

std::string PascalText(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

std::string Translated(const char* key)
{
    PMString s(key);
    s.Translate();
    return s.GetPlatformString();
}

// The keyword name: the data format when it has one, else the record's name.
ConstStringPtr KeywordName(const extractionRec& extraction)
{
    return extraction.dataFormat[0] ? extraction.dataFormat : extraction.name;
}

std::string BlockText(Ptr value, int32 length)
{
    // A null block or a length of zero or less reads as empty text. The length decides the end, so
    // zero bytes inside the block are kept.
    return value && length > 0 ? std::string(value, size_t(length)) : std::string();
}

// The value becomes the text (the old block is disposed of); false without
// memory, the value then as it was.
bool SetValue(Ptr* value, int32* length, const std::string& text)
{
    // The new block is made and filled before the old one goes, which is what leaves the value
    // intact when memory runs out. A null block counts as a failure only if there is text to hold.
    Ptr block = NewPtr(Size(text.size()));
    if (!block && !text.empty())
        return false;
    if (!text.empty())
        std::memcpy(block, text.data(), text.size());
    if (*value)
        DisposePtr(*value);
    *value = block;
    *length = int32(text.size());
    return true;
}

// Picks the hint for an encoder result; a code not listed gets the general encoding message.
const char* IntelligentMailDetailsKey(int32 result)
{
    switch (result) {
    case kIMBinaryConversionFailed: return "0x1B9E00kVXCVErrorUSPSIMByteConversionFailed";
    case kIMTableFailed: return "0x1B9E00kVXCVErrorUSPSIMRetrieveTableFailed";
    case kIMCodewordConversionFailed: return "0x1B9E00kVXCVErrorUSPSIMCodewordConversionFailed";
    case kIMCharacterRange: return "0x1B9E00kVXCVErrorUSPSIMCharacterRangeError";
    case kIMTrackingLength: return "0x1B9E00kVXCVErrorUSPSIMTrackingStringLength";
    case kIMTrackingNotDigits: return "0x1B9E00kVXCVErrorUSPSIMTrackingStringNotDigits";
    case kIMTrackingSecondDigit: return "0x1B9E00kVXCVErrorUSPSIMTrackingStringInvalidDigit2";
    case kIMRoutingLength: return "0x1B9E00kVXCVErrorUSPSIMRoutingStringLength";
    case kIMRoutingNotDigits: return "0x1B9E00kVXCVErrorUSPSIMRoutingStringNotDigits";
    default: return "0x1B9E00kVXCVErrorUSPSIMEncoding";
    }
}

void SetDetails(PMString* details, const char* key, const char* a0 = nullptr, const char* a1 = nullptr)
{
    if (!details)
        return;
    PMString text(key);
    text.Translate();
    const PMString p0(a0 ? a0 : ""), p1(a1 ? a1 : "");
    // An argument the caller left out goes in as null, not as an empty string.
    ReplaceParams(text, a0 ? &p0 : nullptr, a1 ? &p1 : nullptr);
    *details = text;
}

}  // namespace

// The name must begin with an underscore and hold "_BARCODE_" somewhere; the two may overlap, so
// "_BARCODE_X" passes and "X_BARCODE_Y" does not.
bool IsBarcodeLinkName(const extractionRec* extraction)
{
    if (!extraction)
        return false;
    const std::string name = PascalText(KeywordName(*extraction));
    return !name.empty() && name[0] == '_' && name.find("_BARCODE_") != std::string::npos;
}

// Rewrites the Pascal string in place as slash, digits, check digit, slash. Other characters are
// skipped, so "12345-6789" counts as nine digits with sum 45 and becomes "/1234567895/". On
// failure the string is left as it was. The result can be longer than the input, up to 14
// characters, so the buffer needs that room beyond its length byte.
int16 EncodePostnetBarcode(StringPtr s)
{
    if (!s || s[0] == 0)
        return kPostnetFailed;
    std::string digits;
    int32 sum = 0;
    for (int32 i = 1; i <= s[0]; ++i) {
        if (s[i] >= '0' && s[i] <= '9') {
            digits += char(s[i]);
            sum += s[i] - '0';
        }
    }
    if (digits.size() != 5 && digits.size() != 9 && digits.size() != 11)
        return kPostnetFailed;
    // The outer remainder turns 10 into 0: a sum of 20 gives check digit 0, not two characters.
    const char check = char('0' + (10 - sum % 10) % 10);
    const std::string out = "/" + digits + check + "/";
    s[0] = uint8(out.size());
    std::memcpy(s + 1, out.data(), out.size());
    return 0;
}

int16 GetPostnetKeywordValue(Ptr* value, int32* length, int16 alerts)
{
    // The length has to fit the one length byte of a Pascal string; a longer value goes straight
    // to the bad ZIP text below.
    if (*length < 256) {
        Str255 text = {0};
        text[0] = uint8(*length > 0 ? *length : 0);
        if (text[0])
            std::memcpy(text + 1, *value, text[0]);
        if (EncodePostnetBarcode(text) == 0 && SetValue(value, length, PascalText(text)))
            return 0;
    }
    const std::string bad = Translated(kBadZipKey);
    SetValue(value, length, bad);
    if (alerts) {
        const PMString badText(bad.c_str());
        ShowErrorKeyArgs(kPostnetAlertKey, &badText);
    }
    return kPostnetFailed;
}

// The value becomes the data-error text and the details the digits-only hint.
static int16 RefuseIntelligentMailData(Ptr* value, int32* length, PMString* details)
{
    SetDetails(details, "0x1DB400kVXCVBarCodeDataDigitsOnlyHint");
    // Running out of memory takes the place of the data error as the answer, since the error text
    // could not be set.
    if (!SetValue(value, length, kBarcodeDataErrorText))
        return kNoMemoryForFormattedData;
    return kBarcodeInvalidData;
}

// Checks run from coarse to fine: 20 to 31 characters, then digits only, then the exact lengths
// 20, 25, 29 and 31. A value of 22 digits therefore passes the first two and is refused with the
// routing length hint, while a short value with letters in it is reported for its length.
int16 GetIntelligentMailKeywordValue(Ptr* value, int32* length, PMString* details)
{
    if (details)
        details->Clear();
    const std::string data = BlockText(*value, *length);
    const int32 n = int32(data.size());
    std::string text;
    int16 result = 0;
    if (n < 20 || n > 31) {
        SetDetails(details, "0x1DB400kVXCVBarCodeLengthBetweenHint", "20", "31");
        text = kBarcodeLengthErrorText;
        result = kBarcodeBadLength;
    } else if (!CheckAllowedChars(reinterpret_cast<const uint8*>(data.data()), n, kAllowDigits, nullptr)) {
        return RefuseIntelligentMailData(value, length, details);
    } else if (n == 20 || n == 25 || n == 29 || n == 31) {
        char bars[kIMBarCount + 1];
        // The first 20 digits are the tracking string and the rest the routing string of 0, 5, 9
        // or 11 digits. With exactly 20, substr(20) is still valid and gives an empty string.
        const int32 encoded =
            EncodeIntelligentMailBarcode(data.substr(0, 20).c_str(), data.substr(20).c_str(), bars);
        if (encoded == kIMEncoded) {
            text = bars;
        } else {
            SetDetails(details, IntelligentMailDetailsKey(encoded));
            text = kBarcodeProcessErrorText;
            result = kBarcodeInternalError;
        }
    } else {
        SetDetails(details, "0x1B9E00kVXCVErrorUSPSIMRoutingStringLength");
        text = kBarcodeLengthErrorText;
        result = kBarcodeBadLength;
    }
    if (!SetValue(value, length, text))
        return kNoMemoryForFormattedData;
    return result;
}

// Frames the codes of the digits with "n" and skips other characters, without checking how many
// digits there are. "12" with a check digit has sum 3, so 7 is added: "n" "jkn" "jln" "ljn" "n".
// For null or empty text, out is not touched.
int32 EncodePostnetLetters(const char* text, bool addCheckDigit, std::string* out)
{
    if (!text)
        return 1100;
    if (!*text)
        return 1000;
    out->assign("n");
    int32 sum = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            continue;
        out->append(kLetterCodes[*p - '0']);
        sum += *p - '0';
    }
    if (addCheckDigit)
        out->append(kLetterCodes[(10 - sum % 10) % 10]);
    out->append("n");
    return 0;
}

int16 GetLetterPostnetKeywordValue(Ptr* value, int32* length, int16 addCheckDigit)
{
    std::string out;
    // Stays -1 for a value of 256 bytes or more, which then gets the bad ZIP text like an empty
    // one, whose result is 1000.
    int32 result = -1;
    if (*length < 256) {
        const std::string text = BlockText(*value, *length);
        result = EncodePostnetLetters(text.c_str(), addCheckDigit != 0, &out);
    }
    if (result != 0)
        out = Translated(kBadZipKey);
    if (!SetValue(value, length, out))
        return kNoMemoryForFormattedData;
    return int16(result);
}

int16 GetBarcodeFormatName(ConstStr255Param keyword, PMString* out)
{
    if (!out)
        return 1;
    out->Clear();
    const std::string name = keyword ? PascalText(keyword) : std::string();
    // Kept in step with kPopupItemKeys: a match at position k answers with popup item k, so the
    // Intelligent Mail keyword gives item 1.
    const char* const keys[] = {kPopupItemKeys[0], kIntelligentMailKey, kLetterPostnetKey};
    for (int32 k = 0; k < 3; ++k) {
        if (name == Translated(keys[k])) {
            *out = PMString(kPopupItemKeys[k]);
            out->Translate();
            return 0;
        }
    }
    const int16 result = RequestBarCodeTextOfKeyword(PMString(name.c_str()), out);
    // An empty name counts as not found, whatever the request answered.
    return out->IsEmpty() ? 1 : result;
}

// An earlier status is handed back unchanged and the value is left alone. A field with a status of
// its own, or a name that is not a bar-code link, answers 0, also without touching the value.
int16 GetBarcodeLinkValue(const extractionRec* extraction, Ptr* value, int32* length, int16* plainText,
                          int16 fieldStatus, int16 alerts, int16 dataIsUTF8, int16* isBarCode, int16 status)
{
    if (status != 0)
        return status;
    if (fieldStatus != 0 || !IsBarcodeLinkName(extraction) || !value || !length)
        return 0;
    ConstStringPtr name = KeywordName(*extraction);
    // The option and the ratio belong to the data format; when the keyword is the record's own
    // name, they are 0 and 2.0.
    const bool byFormat = extraction->dataFormat[0] != 0;
    const uint8 option = byFormat ? extraction->useDataFormat : 0;
    const double ratio = byFormat ? GetBarcodeRatio(extraction->dataFormatParam) : 2.0;
    // True when the value reached single bytes whole.
    auto matched = [&] {
        // Besides converting, this marks the link as a bar code, so it has to run even where its
        // answer is not used.
        if (isBarCode)
            *isBarCode = 1;
        return !dataIsUTF8 || ConvertPtrFromUTF8(value, length);
    };
    PMString details;
    int16 result = 0;
    if (KeywordNameEquals(name, kPostnetKey)) {
        // The answer can be ignored because the encoder skips whatever is not a digit; the same
        // holds for the letter form below.
        matched();
        result = GetPostnetKeywordValue(value, length, alerts);
        if (plainText)
            *plainText = 1;
    } else if (KeywordNameEquals(name, kIntelligentMailKey)) {
        // A character the conversion dropped (a currency sign, a byte-order
        // mark) must not leave the digits around it to be encoded as if
        // they were the whole code.
        if (!matched()) {
            result = RefuseIntelligentMailData(value, length, &details);
        } else {
            // Must come before encoding: 20 digits and a trailing space would count as 21
            // characters and be refused.
            TrimSpaces(value, length);
            result = GetIntelligentMailKeywordValue(value, length, &details);
        }
    } else if (KeywordNameEquals(name, kLetterPostnetKey)) {
        matched();
        TrimSpaces(value, length);
        result = GetLetterPostnetKeywordValue(value, length, option);
        if (plainText)
            *plainText = 1;
    } else {
        uint8 made = 0;
        Ptr given = *value;
        Ptr encoded = nullptr;
        int32 newLength = *length;
        result = RequestBarCodeEncode(name, given, &encoded, &newLength, option, uint8(dataIsUTF8 ? 1 : 0), &made,
                                      ratio, &details);
        // The old block is the request's input, so it is disposed of only after the call. Without
        // a new block, the value and its length both stay as they were.
        if (encoded) {
            if (*value)
                DisposePtr(*value);
            *value = encoded;
            *length = newLength;
        }
        if (made) {
            if (isBarCode)
                *isBarCode = 1;
            if (*length > 0 && plainText)
                *plainText = 1;
        }
    }
    // Tested after all the branches, so a request that answers one of these codes gets the same
    // alert as the Intelligent Mail encoder.
    if (result == kBarcodeInternalError || result == kBarcodeInvalidData || result == kBarcodeBadLength) {
        const char* key = result == kBarcodeInternalError  ? "0x1DB400kVXCVErrorBarCodeInternal"
                          : result == kBarcodeInvalidData ? "0x1DB400kVXCVErrorBarCodeInvalidData"
                                                          : "0x1DB400kVXCVErrorBarCodeBadLength";
        PMString text(key);
        text.Translate();
        // The record's own name is shown even when the keyword came from the data format; the
        // format name follows as a separate parameter and the hint comes last.
        const PMString record(PascalText(extraction->name).c_str());
        PMString format;
        GetBarcodeFormatName(name, &format);
        ReplaceParams(text, &record, &format, &details);
        ShowErrorString(text);
    }
    return result;
}
