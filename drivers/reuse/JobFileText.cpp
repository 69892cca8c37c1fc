// Line assembly, texts and escapes of the job files (JobFileText.h).
#include "drivers/reuse/JobFileText.h"

#include <charconv>
#include <cmath>
#include <ctime>

#include "common/FileLayer.h"
#include "platform/sdk/PMString.h"

// Assembles and writes the lines of a job file and prepares the texts that go into them. Callers
// convert numbers, dates and names to text, pass outside text through the escape of the place it
// goes to, and hand the results as parameters to JobFileWriter::Line, which calls this
// substitution and sends the finished line through Raw. Parameters are inserted in one pass and
// not scanned again, so a "^1" inside a job name stays as it is. The writer collects failures in
// fResult instead of stopping, so the outcome is known once Close has answered.
std::string SubstituteCaretParams(const std::string& text, const std::vector<std::string>& params)
{
    std::string out;
    out.reserve(text.size() + 64);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '^' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') {
            const size_t n = size_t(text[i + 1] - '0');
            if (n < params.size())
                out += params[n];
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

std::string LineEndOfType(int32 lineFeedType)
{
    switch (lineFeedType) {
    case 3:
        return "\n";
    case 2:
        return "\r\n";
    default:
        return "\r";
    }
}

bool JobFileWriter::Open(const std::string& path, const std::string& lineEnd)
{
    // Closes a file still open, then clears the result below: whoever needs the earlier file's
    // outcome must call Close first. The indenting switch is kept from file to file.
    Close();
    fFile = std::fopen(path.c_str(), "wb");
    fLineEnd = lineEnd;
    fDepth = 0;
    fResult = 0;
    return fFile != nullptr;
}

int16 JobFileWriter::Close()
{
    if (fFile) {
        // fclose writes out what is still buffered, so a full disk may show only here. The code to
        // trust is therefore the one Close returns, not an earlier Result.
        if (std::fclose(fFile) != 0)
            NoteFailure(kFileWriteErr);
        fFile = nullptr;
    }
    return fResult;
}

void JobFileWriter::Raw(const void* bytes, size_t length)
{
    // Writing without an open file counts as a write failure, so it surfaces in the result.
    if (!fFile) {
        NoteFailure(kFileWriteErr);
        return;
    }
    if (length && std::fwrite(bytes, 1, length, fFile) != length)
        NoteFailure(kFileWriteErr);
}

void JobFileWriter::Line(const std::string& text, const std::vector<std::string>& params)
{
    std::string line;
    if (fIndenting && fDepth > 0)
        line.assign(size_t(fDepth), '\t');
    // Without parameters the text is not scanned, so a "^0" in it is written literally; with
    // parameters it would be replaced.
    line += params.empty() ? text : SubstituteCaretParams(text, params);
    line += fLineEnd;
    Raw(line);
}

// ---- Numbers, dates, names -----------------------------------------------------------------

std::string RealToText(double points)
{
    // 72.0 gives "72". The limit keeps the cast within long long; larger values take the path
    // below.
    if (points == std::floor(points) && std::fabs(points) < 1e15)
        return std::to_string(static_cast<long long>(points));
    char buffer[64];
    // to_chars ignores the locale, so the decimal separator is a point on any system.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, points);
    return std::string(buffer, r.ptr);
}

std::string FixedToText(int32 fixed) { return RealToText(double(fixed) / 65536.0); }

// Halves round upwards, for negative values too; 1.5 gives 98304. The value must stay below 32768
// points in size to fit the int32.
int32 PointsToFixed(double points) { return int32(std::floor(points * 65536.0 + 0.5)); }

std::string FormatDateText(uint32 seconds, int32 mode)
{
    static const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
    const std::time_t t = std::time_t(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    // tm_year counts from 1900: 2005 is 105, which gives 5 and is padded to "05".
    if (mode == 0)
        return std::to_string(local.tm_mon + 1) + "/" + std::to_string(local.tm_mday) + "/" +
               (local.tm_year % 100 < 10 ? "0" : "") + std::to_string(local.tm_year % 100);
    std::string day = kDays[local.tm_wday], month = kMonths[local.tm_mon];
    if (mode == 2) {
        day.resize(3);
        month.resize(3);
    }
    return day + ", " + month + " " + std::to_string(local.tm_mday) + ", " + std::to_string(local.tm_year + 1900);
}

std::string FormatTimeText(uint32 seconds)
{
    const std::time_t t = std::time_t(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return buffer;
}

std::string ElapsedTimeText(uint32 d)
{
    // 3725 splits into 1, 2 and 5: 3725 / 3600, then the remaining 125 / 60, then 3725 % 60.
    const uint32 parts[3] = {d / 3600, (d % 3600) / 60, d % 60};
    static const char* const kUnits[3] = {" hours", " minutes", " seconds"};
    std::string out;
    for (int k = 0; k < 3; ++k) {
        if (parts[k] == 0)
            continue;
        if (!out.empty())
            out += ", ";
        out += std::to_string(parts[k]) + kUnits[k];
    }
    return out;
}

std::string PathFileName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string PathBaseName(const std::string& path)
{
    // The folders go first, so a dot in a folder name is not taken for an extension: "/a.b/job"
    // gives "job".
    const std::string name = PathFileName(path);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string PathExtension(const std::string& path)
{
    const std::string name = PathFileName(path);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ElementName(const std::string& path)
{
    std::string name = PathFileName(path);
    for (const char* ext : {".eps", ".pdf", ".ps"}) {
        const size_t n = std::char_traits<char>::length(ext);
        // The name must be longer than the extension, so a file called just ".eps" keeps its name.
        // One extension is removed at most: "a.ps.eps" gives "a.ps".
        if (name.size() > n && name.compare(name.size() - n, n, ext) == 0) {
            name.resize(name.size() - n);
            break;
        }
    }
    return name;
}

std::string PascalToUTF8(ConstStringPtr text)
{
    if (!text)
        return {};
    PMString s;
    s.SetPString(text);
    return s.GetUTF8String();
}

std::string UTF8PascalText(ConstStringPtr text)
{
    return text ? std::string(reinterpret_cast<const char*>(text + 1), text[0]) : std::string();
}

std::string SafeFileNameText(const std::string& utf8)
{
    std::string out;
    for (const char c : utf8) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Up to 0x22 covers control bytes, blank, '!' and '"'. The unsigned value lets the bytes
        // of UTF-8 letters through. "Q1: a.b" becomes "Q1__a-b".
        if (u <= 0x22 || std::string_view("%&'*/:<>?\\^|~").find(c) != std::string_view::npos)
            out += '_';
        else if (c == '.')
            out += '-';
        else
            out += c;
    }
    return out;
}

// ---- Escapes ---------------------------------------------------------------------------------

std::string XmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            out += static_cast<unsigned char>(c) < 0x20 && c != '\t' ? ' ' : c;
        }
    }
    return out;
}

std::string XmlCommentText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const char k = static_cast<unsigned char>(c) < 0x20 && c != '\t' ? ' ' : c;
        // Compared with the output, not the input, so a whole run shrinks to one: "a---b" gives
        // "a-b".
        if (k == '-' && !out.empty() && out.back() == '-')
            continue;
        out += k;
    }
    // A '-' at the end would meet the closing "-->" and form a "--" that XML does not allow in a
    // comment.
    if (!out.empty() && out.back() == '-')
        out.back() = '_';
    return out;
}

std::string PostScriptStringText(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\\' || c == '(' || c == ')') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            char octal[8];
            // Three digits in any case, so a digit that follows is not read as part of the code:
            // byte 7 before "1" gives "\0071".
            std::snprintf(octal, sizeof octal, "\\%03o", u);
            out += octal;
        } else {
            out += c;
        }
    }
    return out;
}

std::string PostScriptName(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        const bool regular = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                             c == '_' || c == '.';
        // Works byte by byte, so a two-byte UTF-8 letter becomes "__", and different texts can end
        // up as the same name.
        out += regular ? c : '_';
    }
    return out.empty() ? std::string("_") : out;
}

std::string PostScriptCommentText(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (c == '\r' || c == '\n')
            c = ' ';
    return out;
}

// ---- Base64 ------------------------------------------------------------------------------

std::string EncodeBase64Chunk(const uint8* bytes, size_t length, int32* lineCounter, bool final, size_t* left)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve(length / 3 * 4 + length / 48 + 8);
    int32 counter = lineCounter ? *lineCounter : 0;
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const uint32 v = uint32(bytes[i]) << 16 | uint32(bytes[i + 1]) << 8 | bytes[i + 2];
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += kAlphabet[v & 63];
        // 16 groups are 48 bytes in and 64 characters out.
        if (++counter == 16) {
            out += '\r';
            counter = 0;
        }
    }
    // 0 to 2 bytes remain: 100 bytes make 33 groups and leave 1. Without `final` the caller must
    // put them in front of the next chunk, as padding may stand only at the end of the data.
    size_t rest = length - i;
    if (lineCounter)
        *lineCounter = counter;
    if (final) {
        if (rest > 0) {
            // One byte gives two characters and "==", two bytes give three and "=": 0x4D alone
            // becomes "TQ==".
            const uint32 v = uint32(bytes[i]) << 16 | (rest == 2 ? uint32(bytes[i + 1]) << 8 : 0);
            out += kAlphabet[v >> 18 & 63];
            out += kAlphabet[v >> 12 & 63];
            out += rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
            out += '=';
        }
        if (counter != 0)
            out += '\r';
        rest = 0;
        if (lineCounter)
            *lineCounter = 0;
    }
    if (left)
        *left = rest;
    return out;
}
