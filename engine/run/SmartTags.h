// Smart tags: text links written as plain text in a story. A tag is
//
//     <!$key; extraction record; rule or criteria; style record; ... : >data<!!>
//     <!$key; extraction record: data>                       (inline form)
//
// (either bracket at every place). Converting turns each tag into a data tag
// of the product over its data and removes the marks; the writer does the
// reverse with magenta, 1-point marks. The frame pull visitor converts the
// article text it placed, the document build converts every story before
// a run (VXCVSmartTagsCallback).
//
// Design notes.
//  - The parser reads the story's UTF-16 units: only ASCII units are
//    markup, so a character whose low byte happens to be "<", ";" or ">"
//    never opens a tag or ends a field.
//  - A field is text in which "%" and two hexadecimal digits stand for one
//    byte; the bytes and the other characters (as UTF-8) form the field's
//    UTF-8 text. The writer escapes in the same form every character that
//    the parser would read as markup (";", ":", ">", "]", "%", "<", "[") and
//    a field's leading blanks, so any name written parses back to itself.
//  - A tag's region runs from its opening to the next opening: a broken tag
//    never reaches into the tags after it.
//  - The binary data of a tag (field 9) becomes the link's auxiliary key
//    (item "ak.r1"), so links of types 1 and 2 keep it when converted and
//    when written back.
#pragma once

#include "engine/merge/VisitorBases.h"
#include "engine/tags/LinkRecords.h"
#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

class ITextModel;
struct ddfRec;

// Parse codes of a tag.
enum : int32 {
    kSmartTagNoHeaderEnd = 1,
    kSmartTagNoClosing = 2,
    kSmartTagTwoColons = 3,
    kSmartTagFieldTooLong = 4,
    kSmartTagMissingPart = 5,
    kSmartTagNoColon = 14,
    kSmartTagBadSeparators = 15,
    kSmartTagNoMemory = 19,
    kSmartTagBadHex = 20,
    kSmartTagBadEscape = 27,
};
// ParseSmartTags' error when a node could not be allocated.
constexpr int32 kSmartTagNodeNoMemory = 6;

// Link types of a tag (field 8): 0 data, 1 binary data only, 2 both.
constexpr int16 kSmartTagTypeData = 0;
constexpr int16 kSmartTagTypeBinary = 1;
constexpr int16 kSmartTagTypeBoth = 2;

struct ParsedSmartTag {
    int32 code;          // 0 or a parse code
    int32 tagStart;      // story position of the opening
    int32 tagEnd;        // from tagStart: 3 for a failed tag, else past the header end or closing
    int32 dataStart;     // story position
    int32 dataLength;
    dbLinkRec link;      // reserved 6; linkKind the link type; auxKeyData null
    int32 binaryLength;
    Handle binaryData;   // null when absent
    int16 kind;          // 1 converted, 2 left as it is
    Str31 names[3];      // fields 11-13 of a kind-2 tag
    ParsedSmartTag* next;
};

// The tags of the text in text order; *error 0, or 6 when a node could not
// be allocated (the list so far is answered). Free with
// DisposeParsedSmartTags.
ParsedSmartTag* ParseSmartTags(int32 length, const textchar* text, int32* error);
void DisposeParsedSmartTags(ParsedSmartTag* first);

// Converts the tags of the story's text [0, end). 0 done (also after an
// abort), -1 no memory for the text, 6 no memory for a node.
int16 ConvertSmartTagsInText(ITextModel* story, int32 end);
// The same over a text frame's whole story but its closing character; any
// other item is left alone.
void ConvertSmartTagsInFrame(IDataBase* db, UID frame);

// Converts every story of the document (all pages and masters) with
// VXCVSmartTagsCallback; 1 when the visitor is not ready (no record
// definition), else the walk's result.
int32 ConvertSmartTagsInDocument(const UIDRef& document);

// Writes the link as smart-tag text around [dataStart, dataStart +
// dataLength): the header before, "<!!>" after, both 1 point in the swatch
// "C=0 M=100 Y=0 K=0" (made when the document has none). Always 0.
int32 InsertSmartTagText(ITextModel* story, int32 dataStart, int32 dataLength, const dbLinkRec* link,
                         int32* headerLength, int32* closingLength);

// Decodes "%" escapes of a Pascal string: 0, or -1 for a "%" not followed
// by two hexadecimal digits. out may be null (only checks).
int32 PercentDecodePString(ConstStr255Param in, StringPtr out);

// The story visitor of the document build: each story's smart tags are
// converted, then every tagged run of the product is counted (the link
// count and the highest numeric key) and loses its leading and trailing
// tabs and line breaks. Status 1 (not ready) without a record definition.
class VXCVSmartTagsCallback : public VXCVStoryCallback {
public:
    VXCVSmartTagsCallback(int16 showProgress, int32* linkCount, int32* highestKey, const PMString& title);
    ~VXCVSmartTagsCallback() override;

    int16 AcceptStory(ITextModel* model, int32* start, int32* length, IDataBase* database, UID uid) override;
    int32 FinishStory(ITextModel* model) override { return 0; }
    int16 AcceptRun(ITextModel* model, IVXCVDataTagTextAttr* tag) override;
    int32 ProcessRun(ITextModel* model) override;

private:
    PMString productName;
    dbLinkRec link{};
    int32* linkCount;
    int32* highestKey;
    ddfRec* definition = nullptr;
};
