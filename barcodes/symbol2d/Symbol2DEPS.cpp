// The 2D bar-code EPS files (see Symbol2DEPS.h).
#include "barcodes/symbol2d/Symbol2DEPS.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/BaseFolder.h"
#include "common/FileLayer.h"
#include "platform/mac/MacTypes.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/HostClock.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/PMString.h"

namespace {

// Turns bar-code settings and data into an ordered list of command strings, computes a check
// number over their raw bytes, escapes them and writes them as one dictionary to disk.
// Fit2DEPSSizeToFrame has to run before Write2DBarCodeEPS when sizeMode is 0, since the writer
// takes width and height from the settings as they stand. File names come from a counter shared by
// the whole process, and both naming and cleanup reach the folder through DataFolder, which
// creates it on the way.
int32 gNameCounter = 1;
// The renderer checks the strings against this; it changes with the renderer.
constexpr uint32 kCheckConstant = 0x2D2D;

IDFile DataFolder(const char* name)
{
    IDFile folder;
    GetBaseFolder(&folder);
    // One level is appended and created at a time, so the parent exists before its child is made.
    for (const char* part : {"2D Bar Code", name}) {
        FileUtils::AppendPath(&folder, PMString(part));
        FileUtils::CreateFolderIfNeeded(folder, true);
    }
    return folder;
}

// Decimal text with a point, no grouping, no trailing zeros.
std::string Number(double v)
{
    // Six decimals are always printed, so the zero trimming stops at the point at the latest and
    // can't eat zeros of the whole part: 100 prints as 100.000000 and ends as 100, 40.5 as 40.5.
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", v);
    std::string s = text;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

char HeaderByte()
{
    for (;;) {
        // Draws again until the byte is neither NUL, a line end, a parenthesis nor a backslash.
        // Values from 128 up can still come out and are written in octal later.
        const char c = char(std::rand() & 0xFF);
        if (c != 0 && c != '\n' && c != '\r' && c != '(' && c != ')' && c != '\\')
            return c;
    }
}

// Order matters, as each byte is mixed into the running value: from 11565, a first byte of 65
// gives 11565 * 31 + 65 = 358580. The remainder keeps the value below 10000000, so the next
// product fits in 32 bits. String boundaries don't enter the result.
uint32 CheckNumber(const std::vector<std::string>& strings)
{
    uint32 sum = kCheckConstant;
    for (const std::string& s : strings)
        for (char c : s)
            sum = (sum * 31 + uint8(c)) % 10000000;
    return sum;
}

// Null for an index outside the table; the callers then write the bare key without a value.
const char* Pick(const char* const* names, int32 count, int32 index)
{
    return index >= 0 && index < count ? names[index] : nullptr;
}

// The order is fixed: header, symbology commands, optional height, end mark, data. The data
// therefore stays the last string, and a symbology outside 0 to 2 adds no commands of its own.
std::vector<std::string> CommandStrings(const SYMX2DSettings& s, std::string_view data, bool sized,
                                        double heightLess20)
{
    std::vector<std::string> strings;
    std::string header = "//";
    for (int i = 0; i < 4; ++i)
        header.push_back(HeaderByte());
    strings.push_back(header);
    if (s.symbology == 0) {
        strings.push_back("/Barcode QRCode");
        static const char* const kFormats[] = {"Full", "Micro"};
        const char* format = Pick(kFormats, 2, s.qrFormat);
        strings.push_back(format ? std::string("/Format ") + format : "/Format");
        // Indexes 0 and 3 both give Q, so an unset level of 0 means Q.
        static const char* const kLevels[] = {"Q", "L", "M", "Q", "H"};
        const char* level = Pick(kLevels, 5, s.qrLevel);
        strings.push_back(level ? std::string("/CorrectionLevel ") + level : "/CorrectionLevel");
        if (s.qrFormat == 0 && s.qrVersion >= 1 && s.qrVersion <= 40)
            strings.push_back("/Version " + std::to_string(s.qrVersion));
        if (s.qrFormat == 1 && s.microQrVersion >= 1 && s.microQrVersion <= 4)
            strings.push_back("/Version M" + std::to_string(s.microQrVersion));
        Split2DCommandString(s.qrCommands, &strings);
    } else if (s.symbology == 1) {
        strings.push_back("/Barcode Datamatrix");
        static const char* const kEncodings[] = {"Auto", "Raw", "Ascii", "C40", "Text", "X12", "Base256",
                                                 "GS1Required"};
        const char* encoding = Pick(kEncodings, 8, s.dmEncodation);
        strings.push_back(encoding ? std::string("/Encoding ") + encoding : "/Encoding");
        // The stored number is an index offset by 9: 1 becomes 10 and 35 becomes 44. Outside 1 to
        // 35 no command is written; rows work the same way.
        if (s.dmColumns >= 1 && s.dmColumns <= 35)
            strings.push_back("/Columns " + std::to_string(s.dmColumns + 9));
        if (s.dmRows >= 1 && s.dmRows <= 35)
            strings.push_back("/Rows " + std::to_string(s.dmRows + 9));
        Split2DCommandString(s.dmCommands, &strings);
    } else if (s.symbology == 2) {
        Split2DCommandString(s.commandString, &strings);
    }
    if (sized)
        strings.push_back("/Height " + Number(heightLess20));
    strings.push_back("/EndOfCommands");
    strings.push_back(std::string(data));
    return strings;
}

}  // namespace

// Appends to the list without clearing it. Text ahead of the first slash becomes a string of its
// own, and "/A 1", CR, "/B 2" gives "/A 1" and "/B 2". The text must be non-null and end in NUL.
void Split2DCommandString(const char* text, std::vector<std::string>* out)
{
    std::string current;
    for (const char* p = text; *p; ++p) {
        if (*p == '\r' || *p == '\n')
            continue;
        if (*p == '/' && !current.empty()) {
            out->push_back(current);
            current.clear();
        }
        current.push_back(*p);
    }
    if (!current.empty())
        out->push_back(current);
}

std::string Write2DPSString(const std::string& bytes)
{
    std::string out;
    for (char c : bytes) {
        // The unsigned copy is needed for the test against 128, because a plain char may be
        // negative there.
        const uint8 b = uint8(c);
        if (c == '(' || c == ')' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (c == '\r') {
            // A reader takes a raw CR (or CR LF) in a string as one LF.
            out += "\\r";
        } else if (b >= 128) {
            char octal[8];
            // From 128 up the octal form has three digits, so a digit that follows in the data
            // can't be read as part of the escape: 233 becomes \351.
            std::snprintf(octal, sizeof octal, "\\%03o", b);
            out += octal;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Only names the file and doesn't create it. The counter moves on with each call, even within the
// same second; an unknown symbology gets no prefix.
int32 Make2DTempFileName(IDFile* out, int32 symbology)
{
    static const char* const kPrefixes[] = {"QR", "DM", "CM"};
    const char* prefix = symbology >= 0 && symbology <= 2 ? kPrefixes[symbology] : "";
    char name[64];
    std::snprintf(name, sizeof name, "%s%d%x.eps", prefix, gNameCounter++, unsigned(HostClock::WallSeconds()));
    *out = DataFolder("TempFiles");
    FileUtils::AppendPath(out, PMString(name));
    return 0;
}

// Errors land in the error code and are dropped, so no exception leaves here. Paths handed out
// earlier no longer lead to a file once the removal succeeds.
void Delete2DTempFiles()
{
    const IDFile folder = DataFolder("TempFiles");
    std::error_code ec;
    std::filesystem::remove_all(folder.GetPath(), ec);
    std::filesystem::create_directories(folder.GetPath(), ec);
}

void Fit2DEPSSizeToFrame(IDataBase* db, UID frame, SYMX2DSettings& s)
{
    if (s.sizeMode != 0)
        return;
    InterfacePtr<IGeometry> geometry(db, frame, IID_IGEOMETRY);
    if (!geometry) {
        s.width = s.height = 0;
        return;
    }
    const PMRect b = geometry->GetPathBoundingBox();
    const double side = std::min(double(b.right - b.left), double(b.bottom - b.top));
    // Sizes are 16.16 fixed point: a 100 x 60 frame stores 60 * 65536 = 3932160 in both fields.
    s.width = s.height = int32(std::lround(side * 65536.0));
}

int32 Write2DBarCodeEPS(const IDFile& file, const SYMX2DSettings& s, std::string_view data)
{
    double w = 0, h = 0;
    if ((s.symbology == 0 || s.symbology == 1) && (s.sizeMode == 0 || s.sizeMode == 2)) {
        // 20 points come off each dimension for the symbol and are added back for the boxes below.
        // A side of 60 gives /Height 40 and a box of 60 x 60; a side of 20 or less gives 0, and
        // then neither height nor boxes are written.
        w = std::max(0.0, s.width / 65536.0 - 20);
        h = std::max(0.0, s.height / 65536.0 - 20);
    }
    const bool sized = w > 0 && h > 0;
    const std::vector<std::string> strings = CommandStrings(s, data, sized, h);
    // Both limits are tested before the file is created. The count includes the header, end mark
    // and data, and lengths are those before escaping, so an escaped string may be longer in the
    // file.
    if (strings.size() > k2DEPSMaxStrings)
        return k2DEPSRefused;
    for (const std::string& one : strings)
        if (one.size() > k2DEPSMaxStringLength)
            return k2DEPSRefused;

    std::string eps;
    if (sized) {
        const std::string W = Number(w + 20), H = Number(h + 20);
        eps += "%%CropBox: 0.000000 0.000000 " + W + " " + H + "\r";
        eps += "%%BoundingBox: 0 0 " + std::to_string(std::lround(w + 20)) + " " +
               std::to_string(std::lround(h + 20)) + "\r";
        eps += "%%HiResBoundingBox: 0.000000 0.000000 " + W + " " + H + "\r";
    }
    eps += "/chartbotParams <<\r/Matrix matrix currentmatrix\r/Strings [\r";
    for (const std::string& one : strings)
        eps += "(" + Write2DPSString(one) + ")\r";
    // The check number is taken over the unescaped strings, the form a PostScript reader has after
    // parsing them.
    eps += "]\r/A " + std::to_string(CheckNumber(strings)) + "\r>> def\r";

    const std::string& path = file.GetPath();
    int16 fd = -1;
    int32 err = FileCreate(path.c_str(), kAnyFileCode, kAnyFileCode, nullptr, 0);
    if (err == 0)
        err = FileOpen(path.c_str(), 2, &fd, nullptr, 0);
    if (err != 0)
        return err;
    int32 count = int32(eps.size());
    err = FileWrite(fd, eps.data(), &count, nullptr, 0);
    FileClose(fd);
    // A short write that reports no error still counts as a failure, so a truncated file is
    // removed below.
    if (err == 0 && count != int32(eps.size()))
        err = -1;
    if (err != 0)
        std::remove(path.c_str());
    return err;
}
