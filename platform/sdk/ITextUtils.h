// The host's text utilities (Utils<ITextUtils>()).
#pragma once

#include <utility>
#include <vector>

#include "HostIDs.h"
#include "ICommand.h"
#include "IPMUnknown.h"
#include "PMString.h"
#include "UIDRef.h"

class IFrameList;
class ITextModel;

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
    // The range listing (utility 0x28A): [start, start + span) of the story
    // cut into ranges of one paragraph each, a paragraph's closing break
    // included, as (start, length) pairs in text order; at most `max`
    // ranges (-1: no limit). The two flags are kept for callers (0, 1).
    // The number of ranges.
    virtual int32 ListTextRanges(const ITextModel* model, int32 start, int32 span, int32 max, int16 flag1,
                                 int16 flag2, std::vector<std::pair<int32, int32>>* ranges) const = 0;
};
