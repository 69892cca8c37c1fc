// Text-encoding detection of data files. Before a data file is indexed its
// bytes are classified as binary, 8-bit text, ASCII, UTF-8 or UTF-16, and a
// class that contradicts the encoding the record definition declares
// (`dataType`) leads to a question whether to go on. The layout analysis
// (DelimiterDetection.h) runs the same detector for its UTF-8 answer.
//
// The classifier decides by the first rule that applies:
//   1. byte-order marks (UTF-16 LE/BE, UTF-8); an empty buffer is ASCII;
//   2. the whole buffer is valid UTF-8 (a sequence cut off at the end of the
//      buffer is accepted, since callers may read only a prefix);
//   3. UTF-16 line ends: byte pairs (CR or LF, 0) or (0, CR or LF), as long
//      as only one of the two orders occurs;
//   4. the shares of zero bytes at even and odd positions;
//   5. any zero byte is binary, otherwise 8-bit text.
#pragma once

#include "platform/sdk/K2Types.h"

// Detector classes, as DetectTextEncoding answers them.
enum : int16 {
    kEncodingClassNone = 0,          // binary, or undecided with zero bytes present
    kEncodingClass8Bit = 1,          // no zero bytes, neither UTF-8 nor UTF-16
    kEncodingClassASCII = 2,         // also an empty buffer
    kEncodingClassUTF8BOM = 3,
    kEncodingClassUTF8 = 4,
    kEncodingClassUTF16LEBOM = 5,
    kEncodingClassUTF16LE = 6,
    kEncodingClassUTF16BEBOM = 7,
    kEncodingClassUTF16BE = 8,
};

// Engine encoding codes (DetectFileEncoding).
enum : int16 {
    kEncodingCodeBinary = -1,
    kEncodingCodeASCII = 0,
    kEncodingCodeUTF8 = 1,
    kEncodingCodeUTF16 = 2,
    kEncodingCode8Bit = 4,
};

// A definition's `dataType`: the text encoding its data file is declared in.
enum : int16 {
    kDataType8Bit = 0,
    kDataTypeUTF8 = 1,
    kDataTypeDetect = 2,
};

// Answer codes of CheckDataFileEncoding; negative ones are the user's
// refusal (the index is then neither created nor built, and no error shown).
enum : int16 {
    kEncodingAnswerNone = 0,
    kEncodingAnswerUTF16 = 2,            // UTF-16 data accepted
    kEncodingAnswerMismatch = 4,         // 8-bit/UTF-8 mismatch accepted
    kEncodingAnswerRefusedUTF16 = -5,
    kEncodingAnswerRefusedMismatch = -7,
};

// Statuses (error-text numbers).
constexpr int16 kReadFileNoMemoryErr = 30;      // no block for the file's bytes
constexpr int16 kDataFileOpenErr = 205;         // the system's error text is the message parameter

// Questions (message numbers).
constexpr int32 kAskUTF8ForEightBitMsg = 229;   // UTF-8 data, definition declares 8-bit
constexpr int32 kAskUTF16Msg = 230;             // UTF-16 data
constexpr int32 kAskNotUTF8Msg = 236;           // 8-bit or binary data, definition declares UTF-8

struct encodingDetectorRec {
    uint8 nullSuggestsBinary;     // a zero byte ends the UTF-8 test without result
    int16 expectedZeroPercent;    // share of zero bytes on one side of UTF-16 text
    int16 unexpectedZeroPercent;  // share of zero bytes on the other side
};

void InitEncodingDetector(encodingDetectorRec* detector);
void DisposeEncodingDetector(encodingDetectorRec* detector);

// The class (0 to 8) of the buffer's bytes.
int16 DetectTextEncoding(const encodingDetectorRec* detector, const void* buffer, int32 length);

// Classifies the buffer with the default detector; *code receives the engine
// code of its class. Always answers true.
bool DetectFileEncoding(const void* buffer, int32 length, int16* code);

// Reads count bytes (-1: the whole file) of the file into a new block that
// the caller disposes of; *size receives the bytes read. *size is set to 0
// first, whatever the status. Codes: 205 when the file cannot be opened (the
// system's error text goes to the message-parameter buffer), 30 when the
// block cannot be had, the file layer's code when the length or the read
// fails (no block is then handed back). A read cut short by the end of the
// file is no failure. A count of 0 or a null block pointer reads nothing.
int16 ReadFileIntoPtr(const char* path, int32 count, int32* size, Ptr* block, int16 status);

// Checks a data file's encoding against the named definition's `dataType`
// and asks whether to go on when they disagree (UTF-16 data is always asked
// about). Reads as many bytes as the settings' encoding-probe count says.
// *accepted and *answer (either may be null) receive the outcome; a question
// is asked only where alerts can be shown (CanShowAlerts), otherwise its
// positive outcome is taken. An empty name or a null path checks nothing.
int16 CheckDataFileEncoding(ConstStr255Param definitionName, const char* dataFilePath, uint8* accepted,
                            int16* answer, int16 status);
