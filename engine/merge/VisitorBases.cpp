// The template methods of the two visitor bases (see VisitorBases.h): the
// frame base reads one keyed-blob item and hands it to the hooks; the story
// base cuts a range into data-tag runs and offers each tagged run once.
#include "engine/merge/VisitorBases.h"

#include <algorithm>

#include "common/StringHelpers.h"
#include "engine/datasources/Progress.h"
#include "engine/datasources/RecordDefinitionsStore.h"
#include "engine/merge/DocumentWalkers.h"
#include "engine/run/MergeCommandNames.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/EngineStatus.h"
#include "engine/shell/ProductMode.h"
#include "engine/tags/KeyedBlob.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/AttributeBossList.h"
#include "platform/sdk/IFrameList.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ObjectModel.h"

int32 ProgressPercent(int64 done, int32 total)
{
    return total == 0 ? 100 : int32(done * 100 / total);
}

namespace {

// Reports the percentage when it moved on by 10 or more since the last report.
void ReportIfMoved(const PMString& title, int32 percent, int32* shownPercent)
{
    if (percent - *shownPercent < 10)
        return;
    Str255 text;
    PMStringToPStr(title, text, 255);
    UpdateProgress(text, percent, true, 0, 0, 0);
    *shownPercent = percent;
}

void OpenProgress(int16 show, const PMString& title, int16* showProgress, PMString* progressTitle)
{
    *showProgress = show;
    *progressTitle = title;
    progressTitle->Translate();
    if (show) {
        Str255 text;
        PMStringToPStr(*progressTitle, text, 255);
        UpdateProgress(text, 0, true, 0, 0, 0);
    }
}

void CloseProgress(int16 showProgress)
{
    if (showProgress)
        UpdateProgress(nullptr, kProgressClose, true, 0, 0, 0);
}

}  // namespace

// ---- VXCVFrameCallback ---------------------------------------------------------

VXCVFrameCallback::VXCVFrameCallback() : tagsDisplayed(GetFrontDocPrefsFlag()), dataTag(kBlobLinkRecord) {}

VXCVFrameCallback::~VXCVFrameCallback() { CloseProgress(showProgress); }

void VXCVFrameCallback::StartProgress(int16 show, const PMString& title)
{
    OpenProgress(show, title, &showProgress, &progressTitle);
}

void VXCVFrameCallback::ReportProgress() { ReportIfMoved(progressTitle, percent, &shownPercent); }

int32 VXCVFrameCallback::ProcessItem(UIDRef& item, void* callContext)
{
    context = callContext;
    itemData = nullptr;
    hasItemData = 0;
    itemRef = item;
    int32 result = 0;
    if (AcceptItem(item, callContext)) {
        Ptr block = nullptr;
        int32 length = 0;
        GetPageItemBlob(itemRef.db, itemRef.uid, dataTag, &block, &length, GetCurrentProductMode());
        if (AcceptData(block) == 1) {
            itemData = block;
            hasItemData = 1;
            ProcessData();
            itemData = nullptr;
            hasItemData = 0;
        } else if (hasItemData == 1) {
            ProcessData();
            itemData = nullptr;
            hasItemData = 0;
        }
        if (block)
            DisposePtr(block);
        result = FinishItem();
    }
    ++visitedCount;
    if (showProgress) {
        percent = ProgressPercent(visitedCount, itemCount);
        ReportProgress();
    }
    item = itemRef;
    return result;
}

// ---- VXCVStoryCallback ---------------------------------------------------------

namespace {

// The end (exclusive) of the story thread that holds `index`; the story's
// end outside every thread.
int32 ThreadEnd(ITextModel* model, int32 index)
{
    int32 start = 0, length = 0;
    if (model->GetStoryThreadRange(index, &start, &length))
        return start + length;
    return model->TotalLength();
}

}  // namespace

VXCVStoryCallback::VXCVStoryCallback() : tagsDisplayed(GetFrontDocPrefsFlag()) {}

VXCVStoryCallback::~VXCVStoryCallback()
{
    ReleaseTag();
    CloseProgress(showProgress);
}

void VXCVStoryCallback::StartProgress(int16 show, const PMString& title)
{
    OpenProgress(show, title, &showProgress, &progressTitle);
}

void VXCVStoryCallback::ReportProgress() { ReportIfMoved(progressTitle, percent, &shownPercent); }

void VXCVStoryCallback::ReleaseTag()
{
    if (currentTag)
        currentTag->Release();
    currentTag = nullptr;
}

IVXCVDataTagTextAttr* VXCVStoryCallback::ReadRun(ITextModel* model, IAttributeStrand* strand)
{
    runLength = 0;
    if (position < 0 || position >= model->TotalLength())
        return nullptr;
    int32 left = 0;
    // Only the run's data tag is read: the other overrides are not made.
    IPMUnknown* tag = strand->QueryLocalOverride(position, GetDataTagAttrClassID(), IID_IVXCVDATATAGTEXTATTR, &left);
    runLength = std::max(std::min(position + left, ThreadEnd(model, position)) - position, int32(0));
    return static_cast<IVXCVDataTagTextAttr*>(tag);
}

int32 VXCVStoryCallback::FlushRun(ITextModel* model)
{
    runEndsThread = tagRunStart + tagRunLength == ThreadEnd(model, tagRunStart) ? 1 : 0;
    InterfacePtr<IFrameList> frames(model, IID_IFRAMELIST);
    // A story of one frame is shown there or nowhere, and nowhere leaves
    // frameRef as it is: when it names that frame already, the answer is
    // known without composing the story to find the run's line.
    IDataBase* db = hostsdk::GetDataBase(model);
    if (frames && !(frames->GetFrameCount() == 1 && frameRef == UIDRef(db, frames->GetNthFrameUID(0)))) {
        InterfacePtr<ITextFrameColumn> column(frames->QueryFrameContaining(tagRunStart, nullptr));
        if (column)
            frameRef = UIDRef(db, hostsdk::GetUID(column));
    }
    return ProcessRun(model);
}

int32 VXCVStoryCallback::ProcessStory(ITextModel* model, int32* start, int32* length, IDataBase* database, UID uid,
                                      int16* stop)
{
    if (!model || !start || !length)
        return 1;
    if (AcceptStory(model, start, length, database, uid) == 0)
        return 0;
    InterfacePtr<IAttributeStrand> strand(
        static_cast<IAttributeStrand*>(model->QueryStrand(kCharAttrStrandBoss, IID_IATTRIBUTESTRAND)));
    if (!strand)
        return 1;

    stopFlag = stop;
    rangeStart = *start;
    rangeEnd = *start + *length;
    position = rangeStart;
    frameRef = UIDRef(database, uid);
    mustFlush = 0;
    runLength = 0;
    ReleaseTag();
    tagRunStart = 0;
    tagRunLength = 0;
    int32 result = 0;

    while (position < rangeEnd) {
        if (stopFlag && *stopFlag)
            break;
        InterfacePtr<IVXCVDataTagTextAttr> tag(ReadRun(model, strand));
        if (currentTag) {
            const bool endsAtThreadEnd = tagRunStart + tagRunLength == ThreadEnd(model, tagRunStart);
            if (tag && !endsAtThreadEnd && *tag->GetTagId() == *currentTag->GetTagId())
                tagRunLength += runLength;
            else
                mustFlush = 1;
        }
        if (mustFlush) {
            const int32 remembered = runLength;
            const int32 processed = FlushRun(model);
            ReleaseTag();
            mustFlush = 0;
            if (processed != 0) {
                result = processed;
                break;
            }
            if (runLength != remembered)
                tag = InterfacePtr<IVXCVDataTagTextAttr>(ReadRun(model, strand));
        }
        if (tag && !currentTag) {
            if (AcceptRun(model, tag) == 1) {
                currentTag = tag.forget();
                tagRunStart = position;
                tagRunLength = runLength;
                mustFlush = 0;
            }
            if (VXCVEngineStatus != 0) {
                result = VXCVEngineStatus;
                break;
            }
        }
        position += runLength != 0 ? runLength : 1;
        if (showProgress) {
            percent = ProgressPercent(int64(position) - rangeStart + processedCount, itemCount);
            ReportProgress();
        }
    }

    if (result != 0) {
        ReleaseTag();
        return result;
    }
    if (currentTag) {
        FlushRun(model);
        ReleaseTag();
    }
    processedCount += rangeEnd - rangeStart;
    result = FinishStory(model);
    *start = rangeStart;
    *length = rangeEnd - rangeStart;
    if (showProgress) {
        percent = ProgressPercent(processedCount, itemCount);
        ReportProgress();
    }
    return result;
}

ddfRec* DefinitionInUse()
{
    ddfRec* definition = nullptr;
    VXCVEngineStatus = FindRecordDefinition(GetActiveDefinitionName(), &definition, VXCVEngineStatus);
    return definition;
}

void NoPrologue(int16* code, StringPtr message)
{
    if (code)
        *code = 0;
    if (message)
        message[0] = 0;
}
