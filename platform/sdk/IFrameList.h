// A story's frame list (IID_IFRAMELIST on kTextStoryBoss): the column items
// that show the story, in thread order (the story's ITextModel columns), and
// which of them holds a character once the story is composed. A frame of the
// list is a column item (IID_ITEXTFRAMECOLUMN); the graphic frame that shows
// it is its parent. Reading the list composes the story when it changed.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"

class ITextFrameColumn;

class IFrameList : public IPMUnknown {
public:
    virtual UID GetTextModelUID() const = 0;
    virtual int32 GetFrameCount() const = 0;
    virtual UID GetNthFrameUID(int32 index) const = 0;   // kInvalidUID outside the list
    virtual int32 GetFrameIndex(UID column) const = 0;   // -1 when not in the list
    virtual ITextFrameColumn* QueryNthFrame(int32 index) const = 0;   // AddRef'd; null outside the list
    // The column that holds the character at textIndex, and its index in
    // *frameIndex (may be null); null (and -1) when the character is overset
    // or outside the story. The closing character lies in the frame that
    // holds the last line when it fits.
    virtual ITextFrameColumn* QueryFrameContaining(int32 textIndex, int32* frameIndex) const = 0;
    // The index one past the last character that the frames hold.
    virtual int32 GetLastComposedIndex() const = 0;
};
