// The data-tag manager on the session (see DataTagManager.h): finding whole
// data tags in a story's attribute runs, tagging and untagging text, the
// frame items of the keyed blob store, table tags, and the two visitor runs
// inside a command sequence of their own.
#include "engine/tags/DataTagManager.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <vector>

#include "common/ModelInterfaces.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/ProductMode.h"
#include "engine/shell/VXCVIDs.h"
#include "engine/tags/DataTagAttributes.h"
#include "engine/tags/KeyedBlob.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/AttributeBossList.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ITableModel.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/TextAttrUtils.h"

namespace {

constexpr const char* kRemoveSequenceFailedKey = "0x1B9B00kVXCVErrorRemoveSequenceFailed";
constexpr const char* kMergeSequenceFailedKey = "0x1B9B00kVXCVErrorMergeSequenceFailed";

const StringTableEntry kManagerStrings[] = {
    {kRemoveSequenceFailedKey, "The data tags could not be removed."},
    {kMergeSequenceFailedKey, "The merge step could not be started: no command sequence."},
};

// A whole tag: the range of its runs (the closing character included when
// the runs reach it) and the first of them.
struct TagSpan {
    int32 start = 0;
    int32 length = 0;
    int32 run = 0;
};

// The runs of one story as they stand, read in the current product mode.
// Made again after every change of the text.
class StoryTags {
public:
    explicit StoryTags(ITextModel* model)
        : fModel(model),
          fTotal(model->TotalLength()),
          fClass(GetDataTagAttrClassID()),
          fOwner(GetProductName()),
          fOwnedItems(static_cast<IOwnedItemStrand*>(model->QueryStrand(kOwnedItemStrandBoss, IID_IOWNEDITEMSTRAND)))
    {
        int32 at = 0;
        for (int32 i = 0; i < model->GetRunCount(); ++i) {
            fStarts.push_back(at);
            at += model->GetRun(i).length;
        }
    }

    int32 Total() const { return fTotal; }
    int32 LastIndex() const { return fTotal - 1; }

    // The tag attribute of a run, when its owner is the current product; null
    // otherwise. A run of at most one character that ends the story is not
    // part of a tag unless the tag reaches it from before (`extending`). A
    // run that holds an inline or anchored item is never part of one: its
    // merge would replace the item with the data.
    InterfacePtr<IVXCVDataTagTextAttr> TagOfRun(int32 run, bool extending = false) const
    {
        const TextRun& r = fModel->GetRun(run);
        if (!extending && r.length <= 1 && fStarts[size_t(run)] + r.length >= fTotal)
            return {};
        if (fOwnedItems && fOwnedItems->CountOwnedItems(fStarts[size_t(run)], r.length) > 0)
            return {};
        for (const TextAttribute& attribute : r.attributes) {
            if (attribute.cls != fClass)
                continue;
            InterfacePtr<IVXCVDataTagTextAttr> tag(
                static_cast<IVXCVDataTagTextAttr*>(hostsdk::CreateAttribute(attribute, IID_IVXCVDATATAGTEXTATTR)));
            if (tag && tag->GetOwnerName() == fOwner)
                return tag;
            return {};
        }
        return {};
    }

    // The first whole tag from `position` within `window` characters (the
    // position alone for a window of 0 or less).
    bool FindForward(int32 position, int32 window, TagSpan* span) const
    {
        if (position < 0 || position >= fTotal)
            return false;
        const int32 end = window > 0 ? std::min(fTotal, position + window) : position + 1;
        int32 p = position;
        while (p < end) {
            const int32 run = fModel->GetRunIndexAt(p);
            if (Extend(run, span))
                return true;
            p = std::max(p + 1, RunEnd(run));
        }
        return false;
    }

    // The tag at `position`, else the nearest one that ends before it.
    bool FindBackward(int32 position, TagSpan* span) const
    {
        if (position < 0)
            return false;
        for (int32 run = fModel->GetRunIndexAt(std::min(position, LastIndex())); run >= 0; --run)
            if (Extend(run, span))
                return true;
        return false;
    }

    // The length a caller is told: without the story's closing character.
    int32 Reported(const TagSpan& span) const
    {
        return span.start + span.length >= fTotal ? std::max(0, span.length - 1) : span.length;
    }

    InterfacePtr<IVXCVDataTagTextAttr> TagOf(const TagSpan& span) const { return TagOfRun(span.run, true); }

    // Every tag id of the mode's class in the story, whatever the owner.
    std::set<uint32> TagIds() const
    {
        std::set<uint32> ids;
        for (int32 i = 0; i < int32(fStarts.size()); ++i)
            for (const TextAttribute& attribute : fModel->GetRun(i).attributes) {
                if (attribute.cls != fClass)
                    continue;
                InterfacePtr<IVXCVDataTagTextAttr> tag(static_cast<IVXCVDataTagTextAttr*>(
                    hostsdk::CreateAttribute(attribute, IID_IVXCVDATATAGTEXTATTR)));
                if (tag)
                    ids.insert(*tag->GetTagId());
            }
        return ids;
    }

private:
    int32 RunEnd(int32 run) const { return fStarts[size_t(run)] + fModel->GetRun(run).length; }

    // The whole tag of a run that holds one: the runs before and after it
    // with the same tag id join it.
    bool Extend(int32 run, TagSpan* span) const
    {
        InterfacePtr<IVXCVDataTagTextAttr> tag = TagOfRun(run);
        if (!tag)
            return false;
        const uint32 id = *tag->GetTagId();
        int32 first = run;
        while (first > 0 && SameTag(first - 1, id))
            --first;
        int32 last = run;
        while (last + 1 < int32(fStarts.size()) && SameTag(last + 1, id))
            ++last;
        span->start = fStarts[size_t(first)];
        span->length = RunEnd(last) - span->start;
        span->run = first;
        return true;
    }
    bool SameTag(int32 run, uint32 id) const
    {
        InterfacePtr<IVXCVDataTagTextAttr> tag = TagOfRun(run, true);
        return tag && *tag->GetTagId() == id;
    }

    ITextModel* fModel;
    int32 fTotal;
    ClassID fClass;
    PMString fOwner;
    InterfacePtr<IOwnedItemStrand> fOwnedItems;
    std::vector<int32> fStarts;
};

UIDRef StoryRef(ITextModel* model) { return UIDRef(GetDataBase(model), GetUID(model)); }

// One host command over a range of the story.
int16 ChangeAttributes(ITextModel* model, int32 start, int32 length, const AttributeBossList& apply,
                       const std::vector<ClassID>& remove)
{
    InterfacePtr<ICommand> command(TextAttrUtils::BuildApplyTextAttrCmd(StoryRef(model), start, length, apply, remove));
    return command ? int16(CmdUtils::ProcessCommand(command)) : int16(kFailure);
}

// Removes, whole, every tag that reaches into [start, start + length), one
// command per tag; the first failure is answered and ends the removal.
int16 RemoveTagsOfRange(ITextModel* model, int32 start, int32 length)
{
    if (length <= 0)
        return 0;
    const int32 end = start + length;
    int32 at = start;
    while (at < end) {
        TagSpan span;
        if (!StoryTags(model).FindForward(at, end - at, &span))
            break;
        if (const int16 error = ChangeAttributes(model, span.start, span.length, AttributeBossList(),
                                                 {GetDataTagAttrClassID()}))
            return error;
        at = span.start + span.length;
    }
    return 0;
}

void Report(const StoryTags& story, const TagSpan& span, tagDataRec& info, int32* start, int32* length,
            Ptr* blobOut, int32* startOut, int32* lengthOut)
{
    InterfacePtr<IVXCVDataTagTextAttr> tag = story.TagOf(span);
    if (!tag)
        return;
    info[0] = tag->GetOwnerName();
    info[1] = tag->GetSecondText();
    info[2] = tag->GetThirdText();
    info[3] = tag->GetFourthText();
    if (blobOut)
        *blobOut = tag->CopyBlob();
    const int32 reported = story.Reported(span);
    *start = span.start;
    *length = reported;
    if (startOut)
        *startOut = span.start;
    if (lengthOut)
        *lengthOut = reported;
}

void ClearOuts(Ptr* blobOut, int32* startOut, int32* lengthOut)
{
    if (blobOut)
        *blobOut = nullptr;
    if (startOut)
        *startOut = -1;
    if (lengthOut)
        *lengthOut = -1;
}

void DisposeBlob(Ptr blob)
{
    if (blob)
        DisposePtr(blob);
}

ICommandSequence* BeginSequence(const char* name)
{
    ICommandSequence* sequence = CmdUtils::BeginCommandSequence();
    if (sequence && name)
        sequence->SetName(PMString(name));
    return sequence;
}

// ---- Frame items ------------------------------------------------------------

int16 SetFrameItem(IDataBase* db, UID uid, uint32 tag, Ptr blob, int16 mode)
{
    const int32 length = blob ? int32(GetPtrSize(blob)) : 0;
    return SetBlobItem(db, uid, kBlobStorePageItem, tag, blob, length, mode) == 1 ? 0 : 1;
}

int16 GetFrameItem(IDataBase* db, UID uid, uint32 tag, Ptr* blobOut, int16 mode)
{
    Ptr data = nullptr;
    int32 length = 0;
    const bool found = GetBlobItem(db, uid, kBlobStorePageItem, tag, &data, &length, mode) == 1;
    if (blobOut && found)
        *blobOut = data;
    else
        DisposeBlob(data);
    if (blobOut && !found)
        *blobOut = nullptr;
    return found ? 0 : 1;
}

// The link and chart items live in the current product mode's store.
int16 SetModeItem(IDataBase* db, UID uid, uint32 tag, Ptr blob)
{
    return SetFrameItem(db, uid, tag, blob, GetCurrentProductMode());
}

int16 GetModeItem(IDataBase* db, UID uid, uint32 tag, Ptr* blobOut)
{
    return GetFrameItem(db, uid, tag, blobOut, GetCurrentProductMode());
}

class VXCVDataTagManager : public CPMUnknown<IVXCVDataTagManager> {
public:
    explicit VXCVDataTagManager(IPMUnknown* boss) : CPMUnknown<IVXCVDataTagManager>(boss) {}

    int16 ApplyDataTag(ITextModel* model, tagDataRec& info, Ptr blob, int32 start, int32 length) override
    {
        if (!model) {
            DisposeBlob(blob);
            return 0;
        }
        if (const int16 error = RemoveTagsOfRange(model, start, length)) {
            DisposeBlob(blob);
            ShowErrorKey(kRemoveSequenceFailedKey);
            return error;
        }
        if (!blob)
            return 0;
        InterfacePtr<IVXCVDataTagTextAttr> tag(
            CreateDataTagTextAttr(info[0], info[1], info[2], info[3], blob, GetCurrentProductMode()));
        if (!tag)
            return 0;
        // A tick-count id can repeat one that another session gave; the tag
        // would then join its neighbour.
        const std::set<uint32> taken = StoryTags(model).TagIds();
        uint32 id = *tag->GetTagId();
        while (taken.count(id) != 0)
            ++id;
        tag->SetTagId(&id);

        const int32 last = model->TotalLength() - 1;
        length = std::min(length, last - start);
        if (start < 0 || length <= 0)
            return 0;
        AttributeBossList list;
        list.ApplyAttribute(tag);
        return ChangeAttributes(model, start, length, list, {});
    }

    int16 GetDataTagAt(ITextModel* model, tagDataRec& info, int32* start, int32* length, Ptr* blobOut,
                       int32* startOut, int32* lengthOut) override
    {
        ClearOuts(blobOut, startOut, lengthOut);
        if (!model || !start || !length)
            return 0;
        const StoryTags story(model);
        TagSpan span;
        if (!(*start == story.LastIndex() && *length == 0) && story.FindForward(*start, *length, &span))
            Report(story, span, info, start, length, blobOut, startOut, lengthOut);
        return 0;
    }

    int16 GetNextDataTag(ITextModel* model, tagDataRec& info, int32* start, int32* length, Ptr* blobOut,
                         int32* startOut, int32* lengthOut) override
    {
        ClearOuts(blobOut, startOut, lengthOut);
        if (!model || !start || !length)
            return 0;
        const StoryTags story(model);
        TagSpan span;
        int32 from = *start;
        if (story.FindForward(*start, *length, &span) && (span.start != *start || *length != 0))
            from = span.start + span.length;
        if (story.FindForward(from, story.Total() - from, &span))
            Report(story, span, info, start, length, blobOut, startOut, lengthOut);
        return 0;
    }

    int16 GetPrevDataTag(ITextModel* model, tagDataRec& info, int32* start, int32* length, Ptr* blobOut,
                         int32* startOut, int32* lengthOut) override
    {
        ClearOuts(blobOut, startOut, lengthOut);
        if (!model || !start || !length)
            return 0;
        const StoryTags story(model);
        TagSpan span;
        int32 from = *start;
        if (!(*start == story.LastIndex() && *length == 0) && story.FindForward(*start, *length, &span) &&
            span.start != 0)
            from = span.start - 1;
        if (story.FindBackward(from, &span))
            Report(story, span, info, start, length, blobOut, startOut, lengthOut);
        return 0;
    }

    int16 RemoveDataTag(ITextModel* model, tagDataRec&, int32* start, int32* length) override
    {
        if (!model || !start || !length)
            return 0;
        int32 from = *start;
        int32 count = *length;
        if (count == 0) {
            TagSpan span;
            if (!StoryTags(model).FindForward(from, 0, &span))
                return 0;
            from = span.start;
            count = span.length;
        }
        if (const int16 error = RemoveTagsOfRange(model, from, count)) {
            ShowErrorKey(kRemoveSequenceFailedKey);
            return error;
        }
        *start = from;
        *length = std::max(0, std::min(count, model->TotalLength() - 1 - from));
        return 0;
    }

    int32 MergeDataTags(ITextModel* model, tagDataRec&, IStoryCallback* visitor, const char* sequenceName,
                        int32* start, int32* length) override
    {
        if (!model || !visitor || !start || !length)
            return 0;
        int32 from = *start;
        int32 count = *length;
        {
            const StoryTags story(model);
            TagSpan span;
            if (count > 0) {
                int32 end = from + count;
                if (story.FindForward(from, 0, &span))
                    from = span.start;
                // A tag that begins right after the range is merged too.
                if (story.FindForward(end, 0, &span))
                    end = span.start + span.length;
                count = end - from;
            } else if (story.FindForward(from, 0, &span)) {
                from = span.start;
                count = span.length;
            }
        }
        ICommandSequence* sequence = BeginSequence(sequenceName);
        if (!sequence) {
            ShowErrorKey(kMergeSequenceFailedKey);
            return 0;
        }
        const UIDRef frame = GetStoryFrameRef(model);
        const int32 result = visitor->ProcessStory(model, &from, &count, GetDataBase(model), frame.uid, nullptr);
        CmdUtils::EndCommandSequence(sequence);

        const StoryTags story(model);
        TagSpan span;
        const int32 end = std::min(from + count, story.LastIndex());
        if (count > 0 && story.FindForward(from, count, &span))
            from = span.start;
        *start = from;
        *length = std::max(0, end - from);
        return result;
    }

    int16 SetFrameLinkBlob(IDataBase* db, UID uid, tagDataRec&, Ptr blob) override
    {
        return SetModeItem(db, uid, kBlobLinkRecord, blob);
    }
    int16 GetFrameLinkBlob(IDataBase* db, UID uid, tagDataRec&, Ptr* blobOut) override
    {
        return GetModeItem(db, uid, kBlobLinkRecord, blobOut);
    }
    int16 Reserved1(IDataBase*, UID, tagDataRec&, Ptr* valueOut) override { return Reserved(valueOut); }
    int16 Reserved2(IDataBase*, UID, tagDataRec&, Ptr* valueOut) override { return Reserved(valueOut); }
    int16 ClearFrameLinkBlob(IDataBase* db, UID uid, tagDataRec&) override
    {
        return SetModeItem(db, uid, kBlobLinkRecord, nullptr);
    }

    int32 RunInSequence(IDataBase* db, UID uid, tagDataRec&, IFrameCallback* visitor,
                        const char* sequenceName) override
    {
        if (!visitor)
            return 0;
        ICommandSequence* sequence = BeginSequence(sequenceName);
        if (!sequence) {
            ShowErrorKey(kMergeSequenceFailedKey);
            return 0;
        }
        UIDRef item(db, uid);
        const int32 result = visitor->ProcessItem(item, nullptr);
        CmdUtils::EndCommandSequence(sequence);
        return result;
    }

    int16 SetFrameHeronBlob(IDataBase* db, UID uid, tagDataRec&, Ptr blob) override
    {
        return SetModeItem(db, uid, kBlobChartTag, blob);
    }
    int16 GetFrameHeronBlob(IDataBase* db, UID uid, tagDataRec&, Ptr* blobOut) override
    {
        return GetModeItem(db, uid, kBlobChartTag, blobOut);
    }
    int16 Reserved3(IDataBase*, UID, tagDataRec&, Ptr* valueOut) override { return Reserved(valueOut); }
    int16 Reserved4(IDataBase*, UID, tagDataRec&, Ptr* valueOut) override { return Reserved(valueOut); }
    int16 ClearFrameHeronBlob(IDataBase* db, UID uid, tagDataRec&) override
    {
        return SetModeItem(db, uid, kBlobChartTag, nullptr);
    }

    int16 ApplyTableTag(IPMUnknown* table, tagDataRec& info, Ptr blob) override
    {
        if (!blob)
            return 0;
        InterfacePtr<ITableAttributes> attributes(table ? static_cast<ITableAttributes*>(
                                                              table->QueryInterface(IID_ITABLEATTRIBUTES))
                                                        : nullptr);
        InterfacePtr<IKRLDataTagTableAttr> tag(CreateTableTagAttr(info[0], info[1], info[2], info[3], blob));
        if (!tag || !attributes)
            return 1;
        AttributeBossList list;
        list.ApplyAttribute(tag);
        return int16(attributes->ApplyOverrides(list));
    }

    int16 GetTableTag(IPMUnknown* table, tagDataRec& info, Ptr* blobOut) override
    {
        if (blobOut)
            *blobOut = nullptr;
        if (!table)
            return 1;
        InterfacePtr<ITableAttributes> reader(
            static_cast<ITableAttributes*>(table->QueryInterface(IID_ITABLEATTRIBUTES)));
        if (!reader)
            return 1;
        InterfacePtr<IKRLDataTagTableAttr> tag(static_cast<IKRLDataTagTableAttr*>(
            reader->QueryAttribute(kKRLDataTagTableAttrBoss, IID_IKRLDATATAGTABLEATTR)));
        if (!tag)
            return 0;
        info[0] = tag->GetOwnerName();
        info[1] = tag->GetSecondText();
        info[2] = tag->GetThirdText();
        info[3] = tag->GetFourthText();
        if (blobOut)
            *blobOut = tag->CopyBlob();
        return 0;
    }

    int16 ClearTableTag(IPMUnknown* table, tagDataRec& info) override
    {
        if (!table)
            return 1;
        InterfacePtr<ICommand> command(CmdUtils::CreateCommand(kKRLClearTableOverridesCmdBoss));
        InterfacePtr<IKRLClearTableOverridesCmdData> data(
            command ? static_cast<IKRLClearTableOverridesCmdData*>(
                          command->QueryInterface(IID_IKRLCLEARTABLEOVERRIDESCMDDATA))
                    : nullptr);
        InterfacePtr<IKRLDataTagTableAttr> tag(CreateTableTagAttr(info[0], info[1], info[2], info[3], nullptr));
        if (!data || !tag)
            return 1;
        command->SetItemList(UIDList(UIDRef(GetDataBase(table), GetUID(table))));
        AttributeBossList list;
        list.ApplyAttribute(tag);
        data->SetAttributeList(list);
        return int16(CmdUtils::ProcessCommand(command));
    }

    int16 SetTableTagAttr(ITableAttributes* target, tagDataRec& info) override
    {
        InterfacePtr<IKRLDataTagTableAttr> tag(CreateTableTagAttr(info[0], info[1], info[2], info[3], nullptr));
        if (!tag)
            return 1;
        if (target) {
            AttributeBossList list;
            list.ApplyAttribute(tag);
            target->ApplyOverrides(list);
        }
        return 0;
    }

    int16 SetFrameActionBlob(IDataBase* db, UID uid, tagDataRec&, Ptr blob) override
    {
        return SetFrameItem(db, uid, kBlobActionFrame, blob, kCorvaneMode);
    }
    int16 GetFrameActionBlob(IDataBase* db, UID uid, tagDataRec&, Ptr* blobOut) override
    {
        GetFrameItem(db, uid, kBlobActionFrame, blobOut, kCorvaneMode);
        return 0;
    }
    int16 ClearFrameActionBlob(IDataBase* db, UID uid, tagDataRec&) override
    {
        return SetFrameItem(db, uid, kBlobActionFrame, nullptr, kCorvaneMode);
    }

private:
    static int16 Reserved(Ptr* valueOut)
    {
        if (valueOut)
            *valueOut = nullptr;
        return 1;
    }
};
CREATE_PMINTERFACE(VXCVDataTagManager, kVXCVDataTagManagerImpl);

}  // namespace

IVXCVDataTagManager* QueryDataTagManager()
{
    ISession* session = GetExecutionContextSession();
    return session ? static_cast<IVXCVDataTagManager*>(session->QueryInterface(IID_IVXCVDATATAGMANAGER)) : nullptr;
}

void AddDataTagManagerStrings(PlugInInfo& info)
{
    info.AddStrings(kManagerStrings, std::size(kManagerStrings));
}
