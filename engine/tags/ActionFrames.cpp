// Action frames (see ActionFrames.h).
#include "engine/tags/ActionFrames.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/merge/ItemRecords.h"
#include "engine/pages/PageLocation.h"
#include "engine/requests/OutputPages.h"
#include "engine/tags/AttributeRecords.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IFrameList.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextUtils.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/Utils.h"

namespace {

constexpr int32 kCriterionNever = 0;
constexpr int32 kCriterionBlank = 1;
constexpr int32 kCriterionContains = 2;
constexpr int32 kCriterionBlankToo = 3;
constexpr int32 kActionOmitPage = 1;
constexpr uint8 kOmitFlag = 1;

struct actionFrameEntry {
    UIDRef frame;
    int16 status = -1;
    std::vector<attrRecEntry> criteria;
    std::vector<attrRecEntry> actions;
};

struct pageVote {
    int32 page = -1;
    int16 vote = 0;
};

std::vector<actionFrameEntry> storyActionFrames;
std::vector<actionFrameEntry> actionFrameList;
std::vector<pageVote> pageOmitVotes;

// The page items that hold the story's frames, in order; a frame item that
// follows itself (its next column) is listed once. False when a frame, its
// owner or the hierarchy cannot be reached.
bool ListStoryFrameItems(ITextModel* model, std::vector<UID>* items)
{
    IDataBase* db = model ? ::GetDataBase(model) : nullptr;
    InterfacePtr<IFrameList> frames(model, IID_IFRAMELIST);
    if (!db || !frames)
        return false;
    for (int32 i = 0; i < frames->GetFrameCount(); ++i) {
        const UID column = frames->GetNthFrameUID(i);
        InterfacePtr<IHierarchy> hierarchy(db, column, IID_IHIERARCHY);
        const UID item = hierarchy ? hierarchy->GetParentUID() : kInvalidUID;
        if (column == kInvalidUID || item == kInvalidUID)
            return false;
        if (items->empty() || items->back() != item)
            items->push_back(item);
    }
    return true;
}

bool CriterionHolds(const attrRecEntry& criterion, const std::u16string& text)
{
    switch (criterion.item) {
    case kCriterionBlank:
    case kCriterionBlankToo:
        return IsBlankText(text);
    case kCriterionContains:
        return PMString::FromUTF16(text).Contains(criterion.arg);
    case kCriterionNever:
    default:
        return false;
    }
}

// The frame's vote; false in *reached when its text cannot be had.
bool FrameVotes(const actionFrameEntry& entry, bool* reached)
{
    *reached = false;
    if (!entry.frame.db)
        return false;
    InterfacePtr<IHierarchy> hierarchy(entry.frame.db, entry.frame.uid, IID_IHIERARCHY);
    const UID child = hierarchy && hierarchy->GetChildCount() > 0 ? hierarchy->GetChildUID(0) : kInvalidUID;
    InterfacePtr<ITextFrameColumn> column(entry.frame.db, child, IID_ITEXTFRAMECOLUMN);
    InterfacePtr<ITextModel> model(column ? column->QueryTextModel() : nullptr);
    Utils<ITextUtils> utils;
    if (child == kInvalidUID || !column || !model || !utils)
        return false;
    *reached = true;
    const int32 start = column->TextStart();
    int32 span = column->TextSpan();
    if (start + span >= model->TotalLength())
        span = std::max(model->TotalLength() - 1 - start, int32(0));
    std::vector<std::pair<int32, int32>> ranges;
    utils->ListTextRanges(model, start, span, -1, 0, 1, &ranges);
    for (const auto& [at, length] : ranges) {
        const std::u16string text = model->GetText(at, length);
        for (const attrRecEntry& c : entry.criteria)
            if (CriterionHolds(c, text))
                return true;
    }
    return false;
}

void AddVote(const UIDRef& frame, bool vote)
{
    int32 page = -1;
    GetItemPageInfo(frame.db, frame.uid, &page, nullptr, nullptr, nullptr, 0, 0, 0, nullptr);
    auto it = std::find_if(pageOmitVotes.begin(), pageOmitVotes.end(), [&](const pageVote& v) { return v.page == page; });
    if (it == pageOmitVotes.end())
        pageOmitVotes.push_back({page, int16(vote ? 1 : 0)});
    else
        it->vote = int16(it->vote | (vote ? 1 : 0));
}

}  // namespace

int32 CollectStoryActionFrames(ITextModel* model, int16 keep, int32* count)
{
    std::vector<UID> items;
    if (!ListStoryFrameItems(model, &items))
        return 1;
    storyActionFrames.clear();
    IDataBase* db = ::GetDataBase(model);
    for (UID item : items) {
        ActionFrameAttrRec record;
        if (const int16 err = DecodeActionFrameAttrRec(db, item, &record); err != 0)
            return err;
        if (record.status != 0)
            continue;
        if (keep)
            storyActionFrames.push_back({UIDRef(db, item), record.status, record.criteria, record.actions});
        if (count)
            ++*count;
    }
    return 0;
}

int32 KeepCollectedActionFrames()
{
    actionFrameList.insert(actionFrameList.end(), storyActionFrames.begin(), storyActionFrames.end());
    return 0;
}

int32 RunActionFrames(IDocument* document)
{
    if (actionFrameList.empty())
        return 0;
    RecomposeDocument(document, 0);
    int32 result = 0;
    for (const actionFrameEntry& entry : actionFrameList) {
        bool reached = false;
        const bool vote = FrameVotes(entry, &reached);
        if (!reached) {
            result = 1;
            break;
        }
        if (!entry.actions.empty() && entry.actions.front().item == kActionOmitPage)
            AddVote(entry.frame, vote);
    }
    if (result == 0) {
        const UIDRef doc(document ? ::GetDataBase(document) : nullptr, document ? ::GetUID(document) : kInvalidUID);
        for (const pageVote& v : pageOmitVotes) {
            if (!v.vote)
                continue;
            if (const int16 err = MarkOutputPage(&doc, v.page, kOmitFlag, 1); err != 0) {
                result = err;
                break;
            }
        }
    }
    DisposeActionFrameLists();
    return result;
}

void DisposeActionFrameLists()
{
    pageOmitVotes.clear();
    actionFrameList.clear();
    storyActionFrames.clear();
}

void DropActionFramesOfDocument(IDataBase* db)
{
    const auto inDocument = [db](const actionFrameEntry& entry) { return entry.frame.db == db; };
    std::erase_if(storyActionFrames, inDocument);
    std::erase_if(actionFrameList, inDocument);
}

int32 CountKeptActionFrames() { return int32(actionFrameList.size()); }
int32 CountStoryListActionFrames() { return int32(storyActionFrames.size()); }
