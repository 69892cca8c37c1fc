// The host's text utilities (Utils<ITextUtils>()).
#pragma once

#include "HostIDs.h"
#include "ICommand.h"
#include "IPMUnknown.h"
#include "PMString.h"
#include "UIDRef.h"

class IFrameList;

class ITextUtils : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ITEXTUTILS.v };
    // True when the story of the frame list does not fit its frames.
    virtual bool16 IsOverset(const IFrameList* frameList) const = 0;
    // A command (one reference for the caller) that composes the frame
    // list's story up to textIndex (kRecomposeThruTextIndexCmdBoss); null
    // without a frame list. It fails when the story is gone.
    virtual ICommand* QueryRecomposeThruTextIndexCmd(const IFrameList* frameList, int32 textIndex) const = 0;
    // A command that moves the text of targetStory (with its attributes) to
    // the end of sourceStory, before threading a frame of the target after
    // one of the source (kMergeStoriesCmdBoss); option is kept for callers
    // (0). Null when either is no story.
    virtual ICommand* QueryMergeStoriesCmd(const UIDRef& targetStory, const UIDRef& sourceStory,
                                           int32 option = 0) const = 0;
    // The font text gets without a font attribute, "DejaVu Sans", and its
    // style name, "Regular".
    virtual PMString GetDefaultFontFamily() const = 0;
    virtual PMString GetDefaultFontStyle() const = 0;
};
