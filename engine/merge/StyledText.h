// The engine's styled text: field data written in a small markup of its own
// (paragraph styles after "@", character formats in angle brackets, special
// characters as "<\" codes) rewritten into the host's tagged text. Text
// placement calls it for extraction records of import kind 3 and imports the
// result through the host's tagged-text filter.
//
// Design notes.
//  - One pass over the source with the state machine below; anything that is
//    not recognised markup is copied as it stands. Only what follows a zero
//    byte inside a style name is dropped (no style name holds one). An
//    unterminated bracket simply ends the output.
//  - Every call starts in mode 0 with every format flag off: formats never
//    carry over from one field to the next.
//  - The output is as long as it needs to be, up to kStyledTextOutputLimit
//    bytes. Past that the conversion answers kStyledTextTooLongStatus and an
//    empty target: styled text is never cut short.
//  - The output is Mac Roman tagged text. Mac Roman input is copied byte for
//    byte. UTF-8 input (sourceIsUTF8 1) is written as its Mac Roman bytes,
//    and each character without one as "<0xNNNN>" (its UTF-16 code units;
//    U+FFFD for a malformed sequence), names included.
//  - Limits: a paragraph style name has at most 64 characters (its ":" must
//    come within 65 characters of the "@"), a character style name at most
//    255 (one more and the "<@" and the name are copied as text); a name
//    written into a tag stops at a zero byte. Characters are bytes for Mac
//    Roman input.
//
// Modes and the edges between them (and the step that moves each):
//
//   mode                      entered by                      left by
//   0 copying text            the start; leaving any other    -
//   1 paragraph style name    "@" whose ":" is looked ahead   ":" writes the style (EndName)
//                             (StartStyle, from 0 or 2 to 5)
//   2 smart tag               "<!" (Tag)                      ">" writes "]" (CloseBracket)
//   3 font name               "<f" and a quote (Tag)          ">" (CloseBracket)
//   4 point size              "<z" (Tag)                      ">" (CloseBracket)
//   5 colour name             "<c" and a quote (Tag)          ">" (CloseBracket)
//   6 character style name    "<@" (Tag)                      ">" or ":" writes the style (EndName)
//
//  - In modes 1 and 6 the name is collected, not written. Any other markup
//    that arrives first (an "@" in mode 1, a recognised tag, a backslash
//    escape) first writes the collected text out as it stands, from its "@"
//    or "<@" (Flush), and is then read in mode 0. So does the end of the
//    input.
//  - Tags are recognised in every mode; in modes 2 to 5 the bracket's text
//    has been written as it came.
#pragma once

#include <cstddef>
#include <string>

#include "platform/sdk/K2Types.h"

// The most bytes a conversion writes.
constexpr size_t kStyledTextOutputLimit = size_t(16) * 1024 * 1024;
// Answered when the output would pass that limit, or memory ran out: the
// text cannot be imported into the frame.
constexpr int16 kStyledTextTooLongStatus = 348;

// Replaces target by the host tagged text of the styled text in
// source[0, sourceLength) (no terminating zero needed): Mac Roman bytes, or
// UTF-8 when sourceIsUTF8 is 1. "<\n>" becomes a paragraph return when the
// engine's newLineAsReturn is set, else a forced line break. Answers 0, or
// kStyledTextTooLongStatus with target empty.
int16 ConvertEngineStyledText(const char* source, int32 sourceLength, std::string& target,
                              int16 sourceIsUTF8 = 0);
