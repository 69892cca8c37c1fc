// Inline and anchored objects: a page item placed at a U+FFFC character of a
// story, held by an owned-item holder (kInlineBoss, ITextStrands.h).
//
//   IID_IANCHOREDOBJECTDATA on the holder: the anchor settings. An inline
//     item (position kInline) takes its width in the line; the other
//     positions take none. Changes go through kSetAnchoredObjectDataCmdBoss.
//   kPlaceInlineCmdBoss (data IPlaceInlineCmdData): makes an existing page
//     item the inline object of a U+FFFC character that holds none yet. The
//     item leaves its parent (a spread layer, a group, or nothing when it is
//     loose) for a new holder; afterwards the item list is {holder, item}.
//     Deleting the character, or the item with the delete command, deletes
//     both.
//   Utils<IAnchoredObjectUtils>(): where an item is anchored, and the commands.
#pragma once

#include "HostIDs.h"
#include "ICommand.h"
#include "IPMUnknown.h"
#include "PMRect.h"
#include "UIDRef.h"

struct AnchoredObjectSettings {
    enum Position : int32 { kInline = 0, kAboveLine = 1, kAnchored = 2 };
    enum Alignment : int32 { kAlignLeft = 0, kAlignCenter = 1, kAlignRight = 2 };
    Position position = kInline;
    Alignment alignment = kAlignLeft;   // above line
    int32 anchorPoint = 0;              // the item's reference point: 0 top-left ... 8 bottom-right, row by row
    PMReal xOffset = 0;                 // points from the anchor (inline: x is not used)
    PMReal yOffset = 0;                 // points; inline: a shift of the item above the baseline
    PMReal spaceBefore = 0;             // above line
    PMReal spaceAfter = 0;
    bool16 lockPosition = 0;
    friend bool operator==(const AnchoredObjectSettings&, const AnchoredObjectSettings&) = default;
};

class IAnchoredObjectData : public IPMUnknown {
public:
    virtual AnchoredObjectSettings Get() const = 0;
    virtual void Set(const AnchoredObjectSettings& settings) = 0;   // inside a command
};

class IPlaceInlineCmdData : public IPMUnknown {
public:
    // The story, the text range of its U+FFFC character ([index, index]) and
    // the page item (of the story's database).
    virtual void Set(const UIDRef& story, int32 start, int32 end, UID item) = 0;
    virtual UIDRef GetStory() const = 0;
    virtual int32 GetStart() const = 0;
    virtual int32 GetEnd() const = 0;
    virtual UID GetItem() const = 0;
};

class IAnchoredObjectUtils : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IANCHOREDOBJECTUTILS.v };
    // True when the item is held at a character of a story; then *holdingFrame
    // is the text frame whose column shows that character (the last frame of
    // the story when the character is overset; invalid when the story has no
    // frame) and *textIndex the character's index. Either out may be null.
    virtual bool16 GetAnchor(const UIDRef& item, UIDRef* holdingFrame, int32* textIndex) const = 0;
    // The holder of an anchored item; invalid for any other item.
    virtual UIDRef GetHolder(const UIDRef& item) const = 0;
    // The anchor settings of an anchored item; false for any other.
    virtual bool16 GetSettings(const UIDRef& item, AnchoredObjectSettings* out) const = 0;
    // New commands (one reference for the caller); null when the arguments
    // cannot make one.
    virtual ICommand* QueryPlaceInlineCmd(const UIDRef& story, int32 textIndex, UID item) const = 0;
    virtual ICommand* QuerySetSettingsCmd(const UIDList& items, const AnchoredObjectSettings& settings) const = 0;
};
