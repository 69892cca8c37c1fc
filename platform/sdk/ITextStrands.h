// The strands of a story, from ITextModel::QueryStrand: the character and
// paragraph attribute strands (IAttributeStrand), the owned-item strand and
// the composed-line strand; and the holder of an owned item
// (IID_IOWNEDITEMHOLDER on kInlineBoss). Strands are views of the story: they
// change nothing, and changes go through the story's commands
// (ITextModelCmds.h).
#pragma once

#include <vector>

#include "AttributeBossList.h"
#include "HostIDs.h"
#include "ICommand.h"
#include "IPMUnknown.h"
#include "PMRect.h"
#include "UIDRef.h"
#include "WideString.h"

class IAttributeStrand : public IPMUnknown {
public:
    virtual ClassID GetStrandClass() const = 0;   // kCharAttrStrandBoss or kParaAttrStrandBoss
    // The overrides of the run that holds `position` (attributes applied over
    // its style), as new objects; *length (may be null) is what is left of
    // the run from `position`, the closing character included.
    virtual AttributeBossList GetLocalOverrides(int32 position, int32* length) const = 0;
    // The one override of class `cls` that GetLocalOverrides would list,
    // made alone (interface `iid`, AddRef'd); null when the run has none.
    // *length (may be null) as there. The object may be one made before for
    // the same bytes: read it, never change it (a change is a command).
    virtual IPMUnknown* QueryLocalOverride(int32 position, ClassID cls, PMIID iid, int32* length) const = 0;
    // The run's style: the document's root style of the strand when the run
    // names none. kInvalidUID only when the document has no style group.
    virtual UID GetStyleUID(int32 position, int32* length) const = 0;
    // The attribute of a class in force at `position` on this strand: the
    // run's override, else its style's or a style it is based on; null when
    // none (the composer's default then holds). AddRef'd.
    virtual IPMUnknown* QueryAttributeAt(int32 position, ClassID cls, PMIID iid) const = 0;
};

struct OwnedItemEntry {
    int32 index = 0;            // of the U+FFFC character
    UID holder = kInvalidUID;   // its first child is the item
    ClassID holderClass;        // kInlineBoss
};

class IOwnedItemStrand : public IPMUnknown {
public:
    // The owned items in [start, start + length), in text order; a negative
    // length runs to the story's end.
    virtual std::vector<OwnedItemEntry> CollectOwnedItems(int32 start, int32 length) const = 0;
    virtual int32 CountOwnedItems(int32 start, int32 length) const = 0;
};

class IComposedLineStrand : public IPMUnknown {
public:
    // The composed line that holds the character at `index`: its start and
    // length (the separator or closing character that ends it included).
    // False when the character is overset or outside the story.
    virtual bool16 GetLineAt(int32 index, int32* start, int32* length) const = 0;
};

class IOwnedItemHolder : public IPMUnknown {
public:
    virtual UID GetStoryUID() const = 0;
    virtual int32 GetTextIndex() const = 0;   // -1 when its story no longer lists it
    // Inline items take their width in the line; anchored items take none.
    virtual bool16 IsAnchored() const = 0;
    virtual UID GetItemUID() const = 0;       // the first child
};

namespace OwnedItemUtils {
// A command that inserts U+FFFC at `position` of the story and anchors a new
// frame there under a new holder: a text frame holding `text`, or an empty
// graphic frame when `textFrame` is false, of the size of `bounds`. The item
// list is then {holder, frame}.
ICommand* BuildNewOwnedFrameCmd(const UIDRef& story, int32 position, const PMRect& bounds, bool16 anchored,
                                bool16 textFrame, const WideString& text);
}
