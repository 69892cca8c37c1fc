// Text placement: the engine's text operations on the host's stories. Every
// merge step that changes text comes here: inserting, deleting and
// replacing ranges, placing field data by import kind through the host's
// import providers, tagged-text headers, article files, the blanks left
// around removed text, character attributes and styles by name, and a walk
// over a document's stories. The frame and text-run merges, the story
// visitors, the data-tag manager, the conversion commands and the selection
// suites call it.
//
// Design notes.
//  - Positions are UTF-16 story indexes; a story of total length n holds
//    n - 1 characters and its closing character, which nothing here ever
//    replaces or formats.
//  - Every change is one host command, so it is one undoable step of the
//    caller's sequence. Results are command results: 0, the host's error, or
//    1 when no command could be made.
//  - Import kinds: 0, 2 and any unlisted value: the tagged-text provider,
//    then the plain-text provider when it refuses the text (the tags error
//    logged once); 1 host tagged text, normalised first; 3 the engine's
//    styled text, converted (StyledText.h) and imported as 1 over the
//    range's first character, keeping its other formatting; 4 the first
//    provider that accepts the text.
//  - Text reaches the providers whole: tagged text as ASCII with every other
//    character written "<0xNNNN>", plain text as Mac Roman when it fits and
//    as UTF-8 after a byte-order mark otherwise. Imports go through a scratch
//    story that is moved into the target and deleted, so none outlives a call.
//  - The provider indexes are looked up once at start-up (EngineGlobals);
//    the two saved import settings live only around one filter import.
#pragma once

#include "platform/sdk/AttributeBossList.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"
#include "platform/sdk/WideString.h"

class IDataBase;
class IDocument;
class ITextModel;
class IStoryCallback;
struct ddfRec;
struct extractionRec;
struct assetStatusRec;

// Answered by FindImportFilter when the session has no provider of the name.
constexpr int32 kNoImportFilter = 6;
// Results of ImportTextThroughFilter.
constexpr int16 kFilterImported = 0;
constexpr int16 kFilterFailed = -1;
constexpr int16 kFilterRefused = -2;
constexpr const char* kTaggedTextFilterErrorKey = "0x1B9D00kVXCVErrorHostTagsFilterCannotImportKey";

// ---- Editing ---------------------------------------------------------------------
// Inserts at *position, which advances by the characters inserted.
int32 InsertTextAt(ITextModel* model, int32* position, const PMString& text);
int32 InsertWideTextAt(ITextModel* model, int32* position, const WideString& text);
// Deletes [position, position + length). One character the host keeps is
// taken with a blank inserted before it, so the story always gets shorter.
int32 DeleteTextRange(ITextModel* model, int32 position, int32 length);
// Replaces [position, position + length) (never the closing character);
// with suspendEditPref, the document's text-editing preference is off for
// the replacement and on again afterwards.
int32 ReplaceTextRange(ITextModel* model, int32 position, int32 length, const PMString& text, int16 suspendEditPref);
// Sets the text-editing preference of the document of the database (one command).
void SetTextEditPrefFlag(IDataBase* document, int16 value);

// ---- Blanks around removed text -----------------------------------------------
// Widens a run about to be deleted over one blank on either side that
// belongs to no data tag; *counter drops by the blank taken after.
void ExtendRangeOverTaggedSpaces(ITextModel* model, int32* start, int32* length, int32 runEndsThread, uint8 takeBefore,
                                 uint8 takeAfter, int32* counter);
// After an anchored frame of a text frame was deleted for no-data action 4
// (the blank after), 5 (before) or 6 (both): deletes those untagged blanks.
void RemoveSpacesAroundDeletedAnchor(int16 anchored, int16 action, IDataBase* db, UID frame, int32 anchorIndex);

// ---- Placing by import kind ---------------------------------------------------
// Places the text in place of [*start, *start + length). *placed 1 when it
// was placed; *placedLength the characters it became; *kindUsed the kind,
// for kind 4 1 (tagged-text provider), 2 (the RTF index) or -1.
int32 PlaceTextByKind(ITextModel* model, int32* start, int32 length, const PMString& text, int16 dataIsUTF8,
                      int16 unused, int16* placed, int32* placedLength, int32 kind, int32* kindUsed,
                      int32 platformBytes);
int32 PlaceTextWithAnyFilter(ITextModel* model, int32* start, int32 length, const PMString& text, int16* placed,
                             int32* placedLength, int32* kindUsed);
// Host tagged text (Mac Roman bytes) over the first character of the range,
// which lends it its formatting; start and length both 0: the whole text.
int32 ImportConvertedTaggedText(ITextModel* model, const char* bytes, int32 byteCount, int32 start, int32 length,
                                int32* placedLength, int16 dataIsUTF8);
// Gives host tagged text a header (its own, or one built from the formatting
// at the position) and a closing line end; *appended 1 when a line end was
// appended.
void NormalizeTaggedText(PMString& text, ITextModel* model, int32 position, int32* appended);
// The bytes through the tagged-text (tagged 1) or plain-text provider into a
// new scratch story of the database: kFilterImported, kFilterRefused or
// kFilterFailed.
int16 ImportTextThroughFilter(IDataBase* target, const char* bytes, int32 byteCount, int16 tagged, UIDRef* scratch);
int32 MoveScratchStoryText(int32* movedLength, int32 start, int32 length, IDataBase* db, UID scratch,
                           ITextModel* target);
int32 DeleteScratchStory(IDataBase* db, UID scratch);

// ---- Formatting at a position ------------------------------------------------------
PMString GetParaStyleNameAt(ITextModel* model, int32 position);
PMString GetCharStyleNameAt(ITextModel* model, int32 position);
// Outs left as they are for what is not in force; fullName (may be null)
// gets the family and style appended.
void GetTextAttributesAt(ITextModel* model, int32 position, PMString* family, PMString* style, PMString* colour,
                         double* size, int32* alignment, PMString* fullName);

// The index of the import provider with a format of that display name; else
// the last with "Text Import Filter", else kNoImportFilter.
int32 FindImportFilter(const char* name);

// ---- Article files ----------------------------------------------------------------
// Reads the text file the field names (found as an asset; a name that does
// not resolve is logged with the folders searched and may be prompted for).
// 0 when read (or during a preflight, without reading), 1 otherwise.
int16 ReadArticleFile(const PMString& name, IDataBase* db, int16 dataIsUTF8, uint8 preflightActive,
                      ddfRec* definition, extractionRec* record, int16* promptFlag, assetStatusRec* resolved,
                      uint32* assetIndex, int16* stopFlag, PMString& text, void* unused);
// The file's text through the plain-text provider.
int32 ReadTextFileThroughFilter(const IDFile& file, IDataBase* db, PMString& text);

// ---- Attributes and styles -------------------------------------------------------------
// Over length - 1 when the range reaches the closing character; always 0.
int32 ApplyCharAttributesBeforeStoryEnd(ITextModel* model, int32 start, int32 length, const AttributeBossList& list);
int32 ApplyCharAttributes(ITextModel* model, int32 start, int32 length, const AttributeBossList& list);
int32 ClearTextAttribute(ITextModel* model, int32 start, int32 length, const ClassID* cls);
// The style of that name over the range (the paragraphs it touches for a
// paragraph style). A name the document has no style of answers 1 and
// changes nothing.
int32 ApplyParagraphStyleByName(ITextModel* model, int32 start, int32 length, const PMString& name);
int32 ApplyCharacterStyleByName(ITextModel* model, int32 start, int32 length, const PMString& name);

// ---- Whole documents -----------------------------------------------------------------
// *out 0 (a server has no front document), or its stories' total lengths. 0.
int16 GetFrontDocumentTextLength(int32* out);
// Each story in story-list order, end-of-story included; the first non-zero
// visitor result ends the walk and is answered.
int32 WalkDocumentStories(IDocument* document, IStoryCallback* visitor);
