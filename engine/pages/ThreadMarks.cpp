// Text-thread marks: marking the threads of a template and threading the
// marked frames of its copies again.
//
// A thread is the chain of frames that show the columns of one story, in
// the story's column order. Marks are read, written and removed in the
// Corvane-mode keyed blob whatever the product mode, so a mode switch
// between marking and restoring loses none; an item whose mark cannot be
// read matches no position. Marked frames are found by the document walker
// with the threaded-frames visitor (FrameVisitors.h).
#include "engine/pages/ThreadMarks.h"

#include <cstring>

#include "engine/merge/DocumentWalkers.h"
#include "engine/merge/FrameVisitors.h"
#include "engine/pages/TextFrames.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/tags/KeyedBlob.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IPageItemTypeUtils.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextUtils.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/Utils.h"

namespace {

constexpr int32 kThreadMarkSize = 8;

bool IsTextFrameItem(IDataBase* db, UID item)
{
    Utils<IPageItemTypeUtils> types;
    return types && types->IsTextFrame(UIDRef(db, item));
}

// The item's text column and its place in the story's column list.
bool ColumnPlace(IDataBase* db, UID item, InterfacePtr<ITextModel>* story, int32* index)
{
    UIDRef column;
    GetTextModelOfFrame(db, item, 0, &column);
    InterfacePtr<ITextFrameColumn> c(column, IID_ITEXTFRAMECOLUMN);
    if (!c)
        return false;
    *story = InterfacePtr<ITextModel>(c->QueryTextModel());
    if (!*story)
        return false;
    for (int32 i = 0; i < (*story)->GetColumnCount(); ++i)
        if ((*story)->GetNthColumnUID(i) == column.uid) {
            *index = i;
            return true;
        }
    return false;
}

UIDRef FrameOfColumnAt(IDataBase* db, ITextModel* story, int32 index)
{
    UIDRef frame = kInvalidUIDRef;
    if (index >= 0 && index < story->GetColumnCount())
        GetGraphicFrameOfColumn(db, story->GetNthColumnUID(index), &frame);
    return frame;
}

bool WriteThreadMark(IDataBase* db, UID item, int32 thread, int32 position)
{
    Ptr data = NewPtr(kThreadMarkSize);
    if (!data)
        return false;
    std::memcpy(data, &thread, 4);
    std::memcpy(data + 4, &position, 4);
    return SetBlobItem(db, item, kBlobStorePageItem, kBlobThreadMark, data, kThreadMarkSize, kCorvaneMode) == 1;
}

// The marked frames of the page range (0, 0: all pages), each once: the
// threaded-frames visitor over the document's pages, hidden layers
// included; with removeMarks their marks go. Items on the pasteboard belong
// to no page set, so no range takes them.
void WalkMarkedFrames(IDocument* document, int32 firstPage, int32 lastPage, UIDList* frames, int16 removeMarks)
{
    VXCVThreadedTextFramesCallback visitor(frames, removeMarks, 0, PMString(""));
    if (visitor.GetStatus() == 0)
        WalkDocumentPageItems(document, &visitor, nullptr, firstPage, lastPage, kWalkDocumentPages, 0, 1, nullptr,
                              nullptr, nullptr, 1);
}

// The first entry of the list whose mark reads {thread, position}.
int32 FindMark(IDataBase* db, const UIDList& list, int32 thread, int32 position)
{
    for (int32 i = 0; i < list.Length(); ++i) {
        threadMarkRec mark;
        if (ReadThreadMark(db, list.At(i), &mark) && mark.thread == thread && mark.position == position)
            return i;
    }
    return -1;
}

}   // namespace

bool ReadThreadMark(IDataBase* db, UID item, threadMarkRec* mark)
{
    Ptr data = nullptr;
    int32 length = 0;
    if (!GetBlobItem(db, item, kBlobStorePageItem, kBlobThreadMark, &data, &length, kCorvaneMode))
        return false;
    const bool ok = data && length >= kThreadMarkSize;
    if (ok && mark) {
        std::memcpy(&mark->thread, data, 4);
        std::memcpy(&mark->position, data + 4, 4);
    }
    if (data)
        DisposePtr(data);
    return ok;
}

UIDRef GetPreviousThreadFrame(const UIDRef& item)
{
    InterfacePtr<ITextModel> story;
    int32 index = 0;
    if (!IsTextFrameItem(item.db, item.uid) || !ColumnPlace(item.db, item.uid, &story, &index) || index == 0)
        return kInvalidUIDRef;
    return FrameOfColumnAt(item.db, story, index - 1);
}

UIDRef GetNextThreadFrame(const UIDRef& item)
{
    InterfacePtr<ITextModel> story;
    int32 index = 0;
    if (!ColumnPlace(item.db, item.uid, &story, &index))
        return kInvalidUIDRef;
    return FrameOfColumnAt(item.db, story, index + 1);
}

bool IsThreadHead(IDataBase* db, UID item)
{
    if (!IsTextFrameItem(db, item))
        return false;
    return GetPreviousThreadFrame(UIDRef(db, item)).uid == kInvalidUID &&
           GetNextThreadFrame(UIDRef(db, item)).uid != kInvalidUID;
}

void ClearThreadMarks(IDocument* document, int32 firstPage, int32 lastPage)
{
    WalkMarkedFrames(document, firstPage, lastPage, nullptr, 1);
}

void MarkTextThreads(IDocument* document)
{
    ClearThreadMarks(document, 0, 0);
    IDataBase* db = document ? document->GetDocumentDataBase() : nullptr;
    InterfacePtr<ISpreadList> spreads(document, IID_ISPREADLIST);
    if (!db || !spreads)
        return;
    int32 thread = 0;
    for (int32 s = 0; s < spreads->GetSpreadCount(); ++s) {
        InterfacePtr<ISpread> spread(db, spreads->GetNthSpreadUID(s), IID_ISPREAD);
        if (!spread)
            continue;
        for (int32 p = 0; p < spread->GetNumPages(); ++p) {
            UIDList onPage(db);
            spread->GetItemsOnPage(p, &onPage);
            for (UID uid : onPage) {
                if (!IsThreadHead(db, uid))
                    continue;
                UIDRef frame(db, uid);
                for (int32 n = 0; frame.uid != kInvalidUID; ++n) {
                    if (!WriteThreadMark(db, frame.uid, thread, n))
                        break;
                    frame = GetNextThreadFrame(frame);
                }
                ++thread;
            }
        }
    }
}

void RestoreTextThreads(IDocument* document, int32 firstPage, int32 lastPage)
{
    UIDList marked(document ? document->GetDocumentDataBase() : nullptr);
    IDataBase* db = marked.GetDataBase();
    WalkMarkedFrames(document, firstPage, lastPage, &marked, 0);
    for (int32 thread = 0;; ++thread) {
        UIDList rest = marked;
        const int32 head = FindMark(db, rest, thread, 0);
        if (head < 0)
            break;
        UID previous = rest.At(head);
        rest.Remove(head);
        for (int32 position = 1;; ++position) {
            const int32 next = FindMark(db, rest, thread, position);
            if (next < 0)
                break;
            const UID frame = rest.At(next);
            LinkTextFrames(db, previous, frame);   // a failed link does not stop the thread
            rest.Remove(next);
            previous = frame;
        }
    }
}

ErrorCode LinkTextFrames(IDataBase* db, UID source, UID target)
{
    UIDRef sourceColumn, targetColumn;
    const UIDRef sourceStory = GetTextModelOfFrame(db, source, 0, &sourceColumn);
    const UIDRef targetStory = GetTextModelOfFrame(db, target, 0, &targetColumn);
    InterfacePtr<ITextModel> targetText(targetStory, IID_ITEXTMODEL);
    if (sourceStory.uid == kInvalidUID || !targetText || !InterfacePtr<ITextModel>(sourceStory, IID_ITEXTMODEL))
        return 1;

    ICommandSequence* sequence = CmdUtils::BeginCommandSequence();
    ErrorCode result = kSuccess;
    if (targetText->TotalLength() >= 2) {
        // The target's own text goes to the end of the source story first.
        Utils<ITextUtils> text;
        InterfacePtr<ICommand> merge(text ? text->QueryMergeStoriesCmd(targetStory, sourceStory, 0) : nullptr);
        result = merge ? CmdUtils::ProcessCommand(merge) : 1;
    }
    if (result == kSuccess) {
        InterfacePtr<ICommand> link(CmdUtils::CreateCommand(kTextLinkCmdBoss));
        if (link) {
            UIDList columns(db);
            columns.Append(sourceColumn.uid);
            columns.Append(targetColumn.uid);
            link->SetItemList(columns);
            result = CmdUtils::ProcessCommand(link);
        } else {
            result = 1;
        }
    }
    if (result != kSuccess)
        ErrorUtils::PMSetGlobalErrorCode(result);
    // A sequence rolled back at its end (an error left over from before)
    // threaded nothing: that is a failure too.
    const ErrorCode ended = sequence ? CmdUtils::EndCommandSequence(sequence) : kSuccess;
    return result != kSuccess ? result : ended;
}
