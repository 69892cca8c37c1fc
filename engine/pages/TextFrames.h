// Text operations of the merge on tagged frames: reading a frame's or a
// story's text, and moving between a frame, its text column, its story and
// the frame that shows a given character. A story's length counts its
// closing end-of-story character, so a story of length n holds n - 1
// characters of text.
#pragma once

#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMRect.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"
#include "platform/sdk/TextIterator.h"
#include "platform/sdk/WideString.h"

class ITextModel;

// Replaces the whole text of the frame's story; the new text takes the
// formatting of the story's first character. kSuccess, and nothing done,
// when the frame has no children or no story; else the first failing
// command's error (each change is one command of the caller's sequence).
ErrorCode SetFrameText(IDataBase* db, UID frame, const PMString& text);
// Clears the out; for a text frame, appends its story's text over the
// clamped range: start' = start when 0 < start < total - 1, else 0; end' =
// start + length when length > 0 and start + length < total, else total - 1.
void GetFrameText(IDataBase* db, UID item, PMString& text, int32 start, int32 length);
// The same on a story; with a rectangle out (may be null), also the bounds
// of the clamped range (GetTextRangeBounds).
void GetTextAndBounds(ITextModel* story, PMString& text, int32 start, int32 length, PMRect* bounds);
// The characters of [start, end), unclamped; the out is cleared first.
void GetTextRangeString(ITextModel* story, int32 start, int32 end, WideString& text);
// Appends the characters from `from` up to, not including, `to` (both in
// the story of `from`, the end kept within it), each read as one UTF-32
// character: a surrogate pair is one character, never split.
void CollectTextBetween(const TextIterator& from, const TextIterator& to, WideString& text);

// The story shown by the item (its first child's text column), and that
// column in *column (may be null); invalid references when there is none.
// With the cell flag, the item is taken as a table cell: its story, and
// the cell itself in *column.
UIDRef GetTextModelOfFrame(IDataBase* db, UID item, bool16 cellFlag, UIDRef* column);
// The story shown by a text frame or by a text column; false, and the
// invalid reference, when there is none.
bool GetFrameStoryRef(IDataBase* db, UID item, UIDRef* story);
// For a text column: the path item of a text-on-path column, else the
// nearest ancestor with graphic-frame data; 0 when found, 1 otherwise.
int16 GetGraphicFrameOfColumn(IDataBase* db, UID column, UIDRef* frame);
// The frame that holds the story's first column (the path for text on a
// path); invalid when none.
UIDRef GetFirstFrameOfStory(ITextModel* story);
// The text frame that shows the character at the index; *frame untouched
// when the index lies in no column.
void GetFrameOfTextIndex(ITextModel* story, int32 index, UIDRef* frame);

// The union of the composed lines' shapes of [start, end) in spread
// coordinates; 0 when lines covered the range to its end, 1 when they did
// not (the rest is overset) or without a story. A range without lines gives
// the sentinel rectangle (1e6, 1e6, -1e6, -1e6).
int16 GetTextRangeBounds(ITextModel* story, int32 start, int32 end, PMRect* bounds);
// With the flag, composes the story up to its last character first; then
// *overset receives the overset answer for the story's frame list. 0; 1
// without a story or command; the command's error when it failed (the
// global error is then cleared and *overset left as it was).
ErrorCode RecomposeStory(ITextModel* story, int16 recompose, int16* overset);
// Applies the host's default font (family and style) to the range; 1.
int16 ApplyDefaultFontToText(ITextModel* story, int32 start, int32 end);

// The story of a text frame (through its content column); null when none.
ITextModel* QueryFrameTextModel(IDataBase* db, UID frame);   // AddRef'd
