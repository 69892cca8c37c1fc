// Named page items: a page item's name lives in its object-name record
// (item 'wzkJ' of the plug-in's keyed blob on the item), which the main
// plug-in and scripts write and find again by name.
//
// objectNameRec, written as version 3, read in versions 1 to 3; only the
// version is big-endian, the rest in host order:
//     +0 int32 version | +4 Str255 name | +260 int32 flag (its first byte)
//     +264 value A | +268 value B | +272 value C | +276 int32 note length L
//     +280 note, L bytes and a NUL
// Version 2 holds name, flag, value C and note; version 1 only the name. A
// record is read only when the block holds what its version says (for
// versions 2 and 3 at least 280 + L + 1 bytes, the note ending in its NUL).
#pragma once

#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"
#include "scripting/core/ScriptingFrameCallback.h"

class IDataBase;
class UIDList;
struct UIDRef;

constexpr int32 kObjectNameRecordVersion = 3;
constexpr int32 kObjectNameHeaderSize = 280;

// 0 when stored (an empty name deletes the record), 1 when not. Either way
// the item gets the name adornments and the document's views are redrawn.
int16 WriteObjectNameRecord(IDataBase* db, UID item, ConstStringPtr name, const char* note, uint8 flag, int32 valueC,
                            int32 valueA, int32 valueB);
// 0 when the item has a readable record, 1 otherwise. The name becomes
// empty, the note null, flag and value C 0 first; values A and B keep what
// the caller put there unless a version-3 record sets them. *outNote is a
// new Memory Manager block the caller disposes of.
int16 ReadObjectNameRecord(IDataBase* db, UID item, StringPtr outName, char** outNote, uint8* outFlag, int32* outValueC,
                           int32* outValueA, int32* outValueB);
// The first page item, in the order of the document walk
// (ScriptDocumentWalk.h), whose name equals the given one with ASCII letters
// folded: on shown layers only, never on a pasteboard; items of master pages
// and items owned by text count, and with a page (1-based; 0: every page)
// only the items on that document page and on masters. 0 and *outItem
// (cleared first) when found; 1 when not or the arguments are incomplete; a
// non-zero answer of the walk as it came.
int16 FindNamedPageItem(IDataBase* db, UID document, ConstStringPtr name, int32 page, UIDRef* outItem);

// Collects the visited items whose object-name record (any version) carries
// the name, each once, in the caller's list. The name is not copied: the
// caller keeps it alive for the visitor's life.
class ZPXScriptingNamedObjectCallback : public ZPXScriptingFrameCallback {
public:
    // With showProgress the translated title heads a progress display for
    // the visitor's life.
    ZPXScriptingNamedObjectCallback(int16 showProgress, ConstStringPtr name, UIDList* results, PMString* title);

    int16 TakeItemRecord(Ptr record) override;
    int32 MatchItemRecord() override;

private:
    ConstStringPtr wantedName;
    UIDList* results;
    Ptr record = nullptr;
};
