// The texts of PPML and VPS job files: how a line is assembled from a
// template with caret parameters ("^0" .. "^9") and written with the job's
// line end and indentation, the number, date and time texts, and the
// escapes that keep outside text (job, font, file and folder names, report
// lines) from breaking the XML or the PostScript around it.
//
// Invariants: a line is never cut (the buffer grows with the line); every
// text that goes into an XML attribute or element is escaped, and every
// text in an XML comment holds no "--" and ends in no '-'; a text in a
// PostScript string has its parentheses and backslashes escaped, and a
// PostScript name is made of regular characters only.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/sdk/K2Types.h"

// Replaces "^0" .. "^9" by the given parameters in one pass; a caret before
// any other character stays, a marker without its parameter is dropped.
std::string SubstituteCaretParams(const std::string& text, const std::vector<std::string>& params);

// The line end of Line Feed Type: 3 LF, 2 CR LF, any other CR.
std::string LineEndOfType(int32 lineFeedType);

// One open job file: lines written with the line end, TABs for the depth.
class JobFileWriter {
public:
    JobFileWriter() = default;
    JobFileWriter(const JobFileWriter&) = delete;
    JobFileWriter& operator=(const JobFileWriter&) = delete;
    ~JobFileWriter() { Close(); }

    bool Open(const std::string& path, const std::string& lineEnd);
    // 0 when closed without a failure, else the first failure's code.
    int16 Close();
    bool IsOpen() const { return fFile != nullptr; }
    std::FILE* File() { return fFile; }

    // The template with its parameters, indented by the depth, and the line end.
    void Line(const std::string& text, const std::vector<std::string>& params = {});
    // Bytes as they are (object data): no indentation, no line end.
    void Raw(const void* bytes, size_t length);
    void Raw(const std::string& bytes) { Raw(bytes.data(), bytes.size()); }
    void Indent(int32 by) { fDepth += by; }
    int32 Depth() const { return fDepth; }
    // When false no TABs are written (VPS).
    void SetIndenting(bool on) { fIndenting = on; }
    // The OR of all write results so far (0: all written).
    int16 Result() const { return fResult; }
    void NoteFailure(int16 code) { fResult = int16(fResult | code); }
    const std::string& LineEnd() const { return fLineEnd; }

private:
    std::FILE* fFile = nullptr;
    std::string fLineEnd = "\r";
    int32 fDepth = 0;
    bool fIndenting = true;
    int16 fResult = 0;
};

// ---- Number, date and name texts ----------------------------------------------------------
// 16.16 points as a decimal number: whole values without a fraction, others
// in the shortest form that reads back to the same double.
std::string FixedToText(int32 fixed);
std::string RealToText(double points);
// floor(v * 65536 + 0.5).
int32 PointsToFixed(double points);
// Mode 1 "Sunday, January 5, 2025", mode 2 "Sun, Jan 5, 2025", mode 0 "1/5/25"
// (local time).
std::string FormatDateText(uint32 seconds, int32 mode);
// "hh:mm:ss", 24-hour clock, local time.
std::string FormatTimeText(uint32 seconds);
// "1 hours, 2 minutes, 5 seconds"; parts of 0 left out; 0 seconds: empty.
std::string ElapsedTimeText(uint32 seconds);
// The characters after the last '/' and before the last '.' (all of them
// without a '.'); the extension from the last '.' (empty without one).
std::string PathBaseName(const std::string& path);
std::string PathExtension(const std::string& path);
// The last path component.
std::string PathFileName(const std::string& path);
// The file name without a final ".eps", ".pdf" or ".ps" (with case).
std::string ElementName(const std::string& path);
// A Pascal string's bytes (Mac Roman) as UTF-8.
std::string PascalToUTF8(ConstStringPtr text);
// The bytes of a Pascal string that holds UTF-8 already (the job name, the
// job document's name, an output file name the main plug-in made).
std::string UTF8PascalText(ConstStringPtr text);
// The same, made file-name safe as the job name is (unsafe bytes '_', '.' '-').
std::string SafeFileNameText(const std::string& utf8);

// ---- Escapes ---------------------------------------------------------------------------------
// & < > " ' as entities; control bytes other than TAB become a blank.
std::string XmlEscape(const std::string& text);
// Text fit for the inside of an XML comment: control bytes other than TAB
// become a blank, every "--" loses its second '-', and a final '-' becomes '_'.
std::string XmlCommentText(const std::string& text);
// Text for a PostScript string literal: \ ( ) escaped, control bytes as octal.
std::string PostScriptStringText(const std::string& text);
// A PostScript name: letters, digits and "-_." kept, every other byte '_';
// never empty.
std::string PostScriptName(const std::string& text);
// Text for a PostScript comment: no CR or LF (they would end it).
std::string PostScriptCommentText(const std::string& text);

// ---- Base64 ------------------------------------------------------------------------------
// Encodes whole 3-byte groups (and with `final` the padded rest) as lines of
// 16 groups ending in CR; *lineCounter carries the groups of the open line
// across calls. *left receives the bytes not encoded (0 with `final`).
std::string EncodeBase64Chunk(const uint8* bytes, size_t length, int32* lineCounter, bool final, size_t* left);
