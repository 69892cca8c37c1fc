// The 2D encoder adapters and escapes (see Symbol2DEncoding.h).
#include "barcodes/symbol2d/Symbol2DEncoding.h"

#include <cstdio>

#include "barcodes/symbol2d/Symbol2DIDs.h"
#include "common/HexText.h"
#include "common/StringHelpers.h"
#include "platform/barcode2d/Barcode2DKit.h"
#include "platform/sdk/PMString.h"

namespace {

// Adapts bar-code data and settings to the encoder kit, which returns the symbol as font text.
// Line breaks and hex input are first rewritten as tilde escapes, and usesTildes in the settings
// tells the kit to interpret them, so Escape2DLineBreaks has to run before the encode functions.
// Setting numbers differ from the kit's numbers, and each encode function translates them,
// choosing a mode from the data itself where the setting is automatic.
PMString HexError(const char* key, const std::string& data)
{
    PMString text(key);
    // Translation comes first, so the data is put into the finished message and not into its key.
    text.Translate();
    const PMString given = PMString::FromUTF8(data);
    ReplaceParams(text, &given);
    return text;
}

}  // namespace

int16 Is2DDigitRun(const std::string& text, size_t start, size_t count)
{
    // A run that would pass the end is refused here, which lets callers ask about positions near
    // the end without a check of their own.
    if (text.size() < start + count)
        return 0;
    for (size_t i = start; i < start + count; ++i)
        if (text[i] < '0' || text[i] > '9')
            return 0;
    return 1;
}

int16 Uses2DTildeEscapes(const std::string& data, int32 symbology)
{
    // Each tilde is tried separately, so in "~~d065" the first fails and the second matches.
    // Symbology 2 takes "~065"; 0 and 1 take "~1", "~d065", "~m05" and "~f05".
    for (size_t i = 0; i < data.size(); ++i) {
        if (data[i] != '~')
            continue;
        if (symbology == 2) {
            if (Is2DDigitRun(data, i + 1, 3))
                return 1;
        } else if (symbology == 0 || symbology == 1) {
            const char next = i + 1 < data.size() ? data[i + 1] : 0;
            if (next == '1' || (next == 'd' && Is2DDigitRun(data, i + 2, 3)) ||
                ((next == 'm' || next == 'f') && Is2DDigitRun(data, i + 2, 2)))
                return 1;
        }
    }
    return 0;
}

// With setting 2, "A", CR, LF, "B" becomes "A~d013~d010B", or "A~013~010B" for symbology 2. Other
// values than 1 to 3 leave both data and settings untouched.
void Escape2DLineBreaks(std::string& data, SYMX2DSettings& s)
{
    const bool pdf = s.symbology == 2;
    const std::string lf = pdf ? "~010" : "~d010", cr = pdf ? "~013" : "~d013";
    std::string replacement;
    switch (s.lineBreakEscapes) {
        case 1: replacement = lf; break;
        case 2: replacement = cr + lf; break;
        case 3: replacement = cr; break;
        default: return;
    }
    s.usesTildes = 1;
    // CR LF pairs, then lone CRs, then lone LFs: one pass does the same.
    std::string out;
    for (size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '\r' || data[i] == '\n') {
            out += replacement;
            // The LF of a pair is skipped, so CR LF yields one replacement and not two.
            if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n')
                ++i;
        } else {
            out.push_back(data[i]);
        }
    }
    data = out;
}

// "0AFF" becomes "~d010~d255"; empty input succeeds with empty output. The output is cleared
// before the input is read, so the two must be different strings.
int32 HexTo2DTildeEscapes(const std::string& hex, std::string* out)
{
    out->clear();
    if (hex.size() % 2 != 0)
        return -2;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int16 high = HexDigitValue(uint8(hex[i])), low = HexDigitValue(uint8(hex[i + 1]));
        if (high < 0 || low < 0) {
            out->clear();
            return -1;
        }
        char escape[8];
        std::snprintf(escape, sizeof escape, "~d%03d", high * 16 + low);
        out->append(escape);
    }
    return 0;
}

std::string Encode2DQRCode(const std::string& data, const SYMX2DSettings& s)
{
    barcode2d::QRCodeKit kit;
    kit.data = data;
    kit.tildes = s.usesTildes != 0;
    // Format-information values: L 1, M 0, Q 3, H 2.
    static constexpr int kLevels[] = {3, 1, 0, 3, 2};
    kit.level = s.qrLevel >= 0 && s.qrLevel <= 4 ? kLevels[s.qrLevel] : 1;
    bool alphanumeric = true;
    for (char c : data)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')))
            alphanumeric = false;
    // Automatic mode picks 1 only for digits and capitals: "AB12" gives 1, while "AB 12" or an
    // escape with its tilde gives 0.
    kit.mode = s.qrMode == 3 ? 2 : s.qrMode == 2 ? 1 : (s.qrMode == 0 && alphanumeric) ? 1 : 0;
    kit.version = s.qrVersion;
    return barcode2d::FontEncodeQR(kit);
}

std::string Encode2DDataMatrix(const std::string& data, SYMX2DSettings& s, PMString* error)
{
    // Settings 0 and 1 both pass size 0; from 2 on the kit gets one less.
    const int size = s.dmSize > 1 ? s.dmSize - 1 : 0;
    bool ascii = true;
    for (char c : data)
        if (uint8(c) >= 128)
            ascii = false;
    // Kit encodations: 0 Base 256, 1 C40, 2 Text, 3 ASCII.
    int encodation = 0;
    switch (s.dmEncodation) {
        case 0: encodation = ascii ? 3 : 0; break;
        case 1: encodation = 3; break;
        case 2: encodation = 1; break;
        case 3: encodation = 2; break;
        default: encodation = 0; break;
    }
    std::string bytes = data;
    if (s.dmEncodation == 5) {
        const int32 rc = HexTo2DTildeEscapes(data, &bytes);
        if (rc != 0) {
            if (error)
                *error = HexError(rc == -2 ? symbol2d_keys::kOddHex : symbol2d_keys::kBadHex, data);
            return std::string();
        }
        // The flag is recomputed from the converted bytes and stays changed in the caller's
        // settings. The "~d" form is recognised only with symbology 0 or 1.
        s.usesTildes = Uses2DTildeEscapes(bytes, s.symbology);
        encodation = 0;
    }
    return barcode2d::FontEncodeDataMatrix(bytes, s.usesTildes != 0 ? 1 : 0, encodation, size);
}

std::string Encode2DPDF417(const std::string& data, const SYMX2DSettings& s)
{
    barcode2d::PDF417Kit kit;
    kit.data = data;
    kit.tildes = s.usesTildes != 0;
    bool text = true;
    for (char c : data)
        if (static_cast<signed char>(c) <= 31)
            text = false;
    kit.compaction = s.pdfMode == 2 ? 1 : s.pdfMode == 1 ? 0 : (s.pdfMode == 0 && text) ? 1 : 0;
    kit.level = s.pdfLevel;
    kit.rows = s.pdfRows;
    kit.columns = s.pdfColumns;
    kit.truncated = s.pdfTruncated == 1;
    return barcode2d::FontEncodePDF417(kit);
}
