// The output job's pages and their requests (see OutputPages.h).
#include "engine/requests/OutputPages.h"

#include <cstring>
#include <vector>

#include "engine/pages/PageLocation.h"
#include "engine/pages/TextFrames.h"
#include "engine/requests/RequestHandlers.h"
#include "engine/requests/SessionStatus.h"
#include "engine/run/JobLinkLists.h"
#include "engine/run/MergeJobState.h"
#include "engine/shell/AppPrefs.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/IImportFileCmdData.h"
#include "platform/sdk/IPageCommands.h"
#include "platform/sdk/IPageItemListUtils.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/ISectionList.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/Utils.h"
#include "platform/sdk/WideString.h"

namespace {

// Settings bytes: renumbering across page sets (0: a new section also
// between page sets), counting only used page sets, and not counting
// omitted ones in a batch.
constexpr int32 kPrefsRenumberAcrossSets = 8890;
constexpr int32 kPrefsCountUsedSetsOnly = 9035;
constexpr int32 kPrefsSkipOmittedSets = 9036;

// Inline values of the requests.
constexpr size_t kFirstValue = 100;
constexpr size_t kSecondValue = 104;
constexpr size_t kFirstByte = 0;
constexpr size_t kSecondByte = 1;

bool HasOutputDocument()
{
    const UIDRef& document = GetMergeJob().outputDocument;
    return document.db != nullptr || document.uid != kInvalidUID;
}

// Record numbers as the requester counts them.
int32 AnsweredRecord(int32 stored) { return stored - GetMergeJob().sequenceBase + 1; }

int32 CountRecordsUsed(const VXCVJobLinkEntry& set)
{
    if (!set.recordsUsed)
        return 0;
    const int32 slots = int32(GetPtrSize(reinterpret_cast<Ptr>(set.recordsUsed)) / Size(sizeof(int32)));
    int32 used = 0;
    for (int32 k = 0; k < slots; ++k)
        used += set.recordsUsed[k] != -1;
    return used;
}

template <class T>
void Put(T* out, T value)
{
    if (out)
        *out = value;
}

// The pages of the document's page list at the indexes; false when the list
// is missing or an index lies outside it.
bool PagesAt(const UIDRef& document, const std::vector<int32>& indexes, UIDList& pages)
{
    InterfacePtr<IPageList> pageList(document.db, document.uid, IID_IPAGELIST);
    if (!pageList)
        return false;
    for (const int32 index : indexes) {
        const UID page = pageList->GetNthPageUID(index);
        if (page == kInvalidUID)
            return false;
        pages.Append(page);
    }
    return true;
}

}  // namespace

// ---- Page operations of the merge passes -------------------------------------------

int16 CollectPageList(int32 first, int32 count, uint16 unusedFlag, int32** pageIndexes, int32** pageFlags)
{
    if (!pageIndexes || !pageFlags)
        return 1;
    const int32 pages = GetLinkIndexCount();
    Ptr indexes = NewPtrClear(Size(sizeof(int32)) * pages);
    Ptr flags = indexes ? NewPtrClear(Size(sizeof(int32)) * pages) : nullptr;
    if (!flags) {
        if (indexes)
            DisposePtr(indexes);
        return 1;
    }
    int32 taken = 0;
    for (int32 k = 0; k < pages; ++k) {
        const VXCVJobLinkIndexEntry* page = GetJobLinkIndexEntry(k);
        const VXCVJobLinkEntry* set = GetJobLinkEntry(page->pageSetNumber);
        if (!set || page->pageSetNumber < first || page->pageSetNumber - first >= count)
            continue;
        if ((set->used != 0) != (unusedFlag == 0))
            continue;
        int32 flag = 0;
        if (page->omittedFlags != 0)
            flag |= kPageOmitted;
        if (set->omitted != 0)
            flag |= kPageSetOmitted;
        if (page->itemCount != 0)
            flag |= kPageHasItems;
        reinterpret_cast<int32*>(indexes)[taken] = k;
        reinterpret_cast<int32*>(flags)[taken] = flag;
        ++taken;
    }
    SetPtrSize(indexes, Size(sizeof(int32)) * taken);
    SetPtrSize(flags, Size(sizeof(int32)) * taken);
    *pageIndexes = reinterpret_cast<int32*>(indexes);
    *pageFlags = reinterpret_cast<int32*>(flags);
    return 0;
}

int16 RenumberAfterOmittedPage(const UIDRef* document, int32 pageIndex)
{
    const VXCVJobLinkIndexEntry* page = GetJobLinkIndexEntry(pageIndex);
    const VXCVJobLinkIndexEntry* next = GetJobLinkIndexEntry(pageIndex + 1);
    if (!document || !page || !next)
        return 1;
    if (next->pageSetNumber != page->pageSetNumber && GetAppPrefs().GetByte(kPrefsRenumberAcrossSets) != 0)
        return 1;
    InterfacePtr<IPageList> pages(document->db, document->uid, IID_IPAGELIST);
    InterfacePtr<ISectionList> sections(document->db, document->uid, IID_ISECTIONLIST);
    if (!pages || !sections)
        return 1;
    const UID marked = pages->GetNthPageUID(pageIndex);
    const UID following = pages->GetNthPageUID(pageIndex + 1);
    const int32 s = sections->GetSectionIndexOfPage(marked);
    if (s < 0 || following == kInvalidUID)
        return 1;
    // The next page takes the omitted page's number, so the pages after it
    // keep the numbers they would have had without it.
    SectionSettings settings = sections->GetSectionSettings(s);
    settings.startNumber = pageIndex - sections->GetSectionStartPageIndex(s) + settings.startNumber;
    settings.continueNumbering = 0;
    InterfacePtr<ICommand> command(CmdUtils::CreateCommand(kSectionCmdBoss));
    InterfacePtr<ISectionCmdData> data(command, IID_ISECTIONCMDDATA);
    if (!command || !data)
        return 1;
    data->Set(UIDRef(document->db, following), settings);
    return CmdUtils::ProcessCommand(command) == kSuccess ? 0 : 1;
}

int16 DeleteUnusedPages(IDataBase* db, UID documentUID, int16 status)
{
    if (status != 0)
        return status;
    const UIDRef document(db, documentUID);
    InterfacePtr<IPageList> pageList(db, documentUID, IID_IPAGELIST);
    if (!db || !pageList)
        return kDeleteUnusedPagesErr;
    int32* indexes = nullptr;
    int32* flags = nullptr;
    if (CollectPageList(0, GetLinkEntryCount(), 1, &indexes, &flags) != 0)
        return kDeleteUnusedPagesErr;
    const int32 found = int32(GetPtrSize(reinterpret_cast<Ptr>(indexes)) / Size(sizeof(int32)));
    std::vector<int32> doomed;
    for (int32 k = 0; k < found; ++k) {
        const VXCVJobLinkIndexEntry* page = GetJobLinkIndexEntry(indexes[k]);
        if (page->pageSetNumber != 0 && (flags[k] & (kPageOmitted | kPageSetOmitted)) == 0)
            doomed.push_back(indexes[k]);
    }
    DisposePtr(reinterpret_cast<Ptr>(indexes));
    DisposePtr(reinterpret_cast<Ptr>(flags));
    if (doomed.empty())
        return status;
    UIDList pages(db);
    if (!PagesAt(document, doomed, pages) || DeleteDocumentPages(document, pages) != kSuccess)
        return kDeleteUnusedPagesErr;
    return status;
}

void DeleteMarkedPages(const UIDRef& document)
{
    InterfacePtr<IPageList> pageList(document.db, document.uid, IID_IPAGELIST);
    if (!pageList || pageList->GetPageCount() != GetLinkIndexCount())
        return;
    std::vector<int32> marked;   // last page first
    for (int32 k = GetLinkIndexCount() - 1; k >= 0; --k)
        if (GetJobLinkIndexEntry(k)->deleteFlag != 0)
            marked.push_back(k);
    if (marked.empty())
        return;
    UIDList pages(document.db);
    // The index keeps matching the document's pages: its entries go only with
    // the pages themselves.
    if (!PagesAt(document, marked, pages) || DeleteDocumentPages(document, pages) != kSuccess)
        return;
    for (const int32 k : marked)
        RemoveJobLinkIndexEntry(k);
}

void CountItemsPerPage(const UIDRef& document)
{
    Utils<IPageItemListUtils> items;
    Utils<ITouchedPageUtils> touched;
    InterfacePtr<IPageList> pages(document.db, document.uid, IID_IPAGELIST);
    if (!items || !pages)
        return;
    UIDList all(document.db);
    items->GetDocumentItems(document, &all);
    auto count = [](int32 pageIndex) {
        if (VXCVJobLinkIndexEntry* page = GetJobLinkIndexEntry(pageIndex))
            page->itemCount += 1;
    };
    for (const UID item : all) {
        int32 pageIndex = -1;
        GetItemPageInfo(document.db, item, &pageIndex, nullptr, nullptr, nullptr, 1, 1, 1, nullptr);
        if (pageIndex >= 0) {
            count(pageIndex);
            continue;
        }
        // On the pasteboard, or anchored in text: every page it touches.
        if (!touched)
            continue;
        UIDList onPages(document.db);
        touched->GetTouchedPages(UIDRef(document.db, item), &onPages);
        for (const UID page : onPages)
            count(pages->GetPageIndex(page));
    }
}

ErrorCode DeleteDocumentPages(const UIDRef& document, const UIDList& pages)
{
    if (!document.db || pages.Length() == 0)
        return kFailure;
    InterfacePtr<ICommand> command(CmdUtils::CreateCommand(kDeletePageCmdBoss));
    if (!command)
        return kFailure;
    command->SetItemList(pages);
    // A server asks no questions either way; the switch says so.
    if (InterfacePtr<IBoolData> noQuestions{command, IID_IBOOLDATA})
        noQuestions->Set(1);
    return CmdUtils::ProcessCommand(command);
}

// ---- Requests ------------------------------------------------------------------------

// 539: i100 the first page set, i104 the wanted count; p1 page sets
// counting, p2 taken into the batch, p3 counted in it (int32* each).
std::optional<int16> HandleGetRecordListCounts(EngineRequest& request)
{
    if (!HasOutputDocument())
        return 1;
    int32* setsOut = request.ArgAs<int32>(1);
    int32* takenOut = request.ArgAs<int32>(2);
    int32* countedOut = request.ArgAs<int32>(3);
    Put(setsOut, 0);
    Put(takenOut, 0);
    Put(countedOut, 0);
    const int32 first = request.Inline<int32>(kFirstValue);
    const int32 wanted = request.Inline<int32>(kSecondValue);
    if (first >= GetLinkEntryCount())
        return 1;
    const bool usedOnly = GetAppPrefs().GetByte(kPrefsCountUsedSetsOnly) != 0;
    const bool skipOmitted = GetAppPrefs().GetByte(kPrefsSkipOmittedSets) != 0;
    int32 sets = 0, taken = 0, counted = 0;
    for (int32 n = 0; n < GetLinkEntryCount(); ++n) {
        const VXCVJobLinkEntry& set = *GetJobLinkEntry(n);
        if (usedOnly && set.used == 0)
            continue;
        ++sets;
        if (n >= first && counted < wanted) {
            ++taken;
            if (!(skipOmitted && set.omitted != 0))
                ++counted;
        }
    }
    Put(setsOut, sets);
    Put(takenOut, taken);
    Put(countedOut, counted);
    return 0;
}

// 540: p0 UIDRef* out the output document; i100 the first page set, i104
// their number; p1 int32** page indexes, p2 int32** page flags.
std::optional<int16> HandleGetOutputPages(EngineRequest& request)
{
    UIDRef* document = request.ArgAs<UIDRef>(0);
    if (!document || !HasOutputDocument())
        return 1;
    const int16 result = CollectPageList(request.Inline<int32>(kFirstValue), request.Inline<int32>(kSecondValue), 0,
                                         request.ArgAs<int32*>(1), request.ArgAs<int32*>(2));
    if (result == 0)
        *document = GetMergeJob().outputDocument;
    return result;
}

int16 MarkOutputPage(const UIDRef* document, int32 pageIndex, uint8 flags, uint8 applyNow)
{
    VXCVJobLinkIndexEntry* page = GetJobLinkIndexEntry(pageIndex);
    if (!page)
        return 1;
    const bool renumber = flags != 0 && applyNow != 0;
    if (renumber && !document)
        return 1;
    page->omittedFlags |= flags;
    if (renumber)
        RenumberAfterOmittedPage(document, pageIndex);
    return 0;
}

// 541: p0 UIDRef* the document (needed to renumber); i100 the page index;
// b0 the flags to OR in, b1 renumber now.
std::optional<int16> HandleMarkOutputPage(EngineRequest& request)
{
    return MarkOutputPage(request.ArgAs<UIDRef>(0), request.Inline<int32>(kFirstValue),
                          request.Inline<uint8>(kFirstByte), request.Inline<uint8>(kSecondByte));
}

// 542: i100 the page set (-1: all); p1 uint8* omitted, p2 first record, p3
// last record, p4 overset frames, p5 text errors, p6 records used, p7
// picture errors (int32* each).
std::optional<int16> HandleGetRecordListEntry(EngineRequest& request)
{
    if (!HasOutputDocument())
        return 1;
    const int32 n = request.Inline<int32>(kFirstValue);
    if (n >= GetLinkEntryCount() || n < -1)
        return 1;
    if (n == -1) {
        int32 total = 0;
        for (int32 k = 0; k < GetLinkEntryCount(); ++k)
            total += CountRecordsUsed(*GetJobLinkEntry(k));
        Put(request.ArgAs<int32>(6), total);
        return 0;
    }
    const VXCVJobLinkEntry& set = *GetJobLinkEntry(n);
    Put(request.ArgAs<uint8>(1), uint8(set.omitted & 0xFF));
    Put(request.ArgAs<int32>(2), AnsweredRecord(set.lowestRecord));
    Put(request.ArgAs<int32>(3), AnsweredRecord(set.highestRecord));
    Put(request.ArgAs<int32>(4), set.oversetFrames);
    Put(request.ArgAs<int32>(5), set.textErrors);
    Put(request.ArgAs<int32>(6), CountRecordsUsed(set));
    Put(request.ArgAs<int32>(7), set.pictureErrors);
    return 0;
}

// 543: i100 the page index; p1 page-set number, p2 position in the page
// set, p3 first record, p4 last record (int32* each).
std::optional<int16> HandleGetPageListEntry(EngineRequest& request)
{
    if (!HasOutputDocument())
        return 1;
    const int32 index = request.Inline<int32>(kFirstValue);
    const VXCVJobLinkIndexEntry* page = GetJobLinkIndexEntry(index);
    const VXCVJobLinkEntry* set = GetPageLinkEntry(index);
    if (!page || !set)
        return 1;
    Put(request.ArgAs<int32>(1), page->pageSetNumber);
    Put(request.ArgAs<int32>(2), page->pagePosition);
    Put(request.ArgAs<int32>(3), AnsweredRecord(set->lowestRecord));
    Put(request.ArgAs<int32>(4), AnsweredRecord(set->highestRecord));
    return 0;
}

// 547: p0 UIDRef* out the output document; i100 the page index, i104 the
// control frame (0 first, 1 second); p1 char** out the frame's text (a new
// Memory Manager block, UTF-8), p2 int16* out the single-record flag.
std::optional<int16> HandleGetStoryRangeText(EngineRequest& request)
{
    UIDRef* document = request.ArgAs<UIDRef>(0);
    char** textOut = request.ArgAs<char*>(1);
    if (!document || !textOut)
        return 1;
    *textOut = nullptr;
    if (!HasOutputDocument())
        return 1;
    const int32 selector = request.Inline<int32>(kSecondValue);
    std::string text;
    if (selector == 1 && GetSingleRecordFlag() != 0) {
        Put(request.ArgAs<int16>(2), int16(1));
    } else {
        const VXCVJobLinkEntry* set = GetPageLinkEntry(request.Inline<int32>(kFirstValue));
        if (GetMergeJob().runState == 0 || !set || (selector != 0 && selector != 1))
            return 1;
        const UIDRef& frame = selector == 0 ? set->firstItem : set->secondItem;
        InterfacePtr<ITextModel> story(QueryFrameTextModel(frame.db, frame.uid));
        if (!story || story->TotalLength() < 1)
            return 1;
        // The story's closing character stays out.
        text = PMString(WideString(story->GetText(0, story->TotalLength() - 1))).GetUTF8String();
    }
    Ptr block = NewPtr(Size(text.size() + 1));
    if (!block)
        return 1;
    std::memcpy(block, text.c_str(), text.size() + 1);
    *textOut = block;
    *document = GetMergeJob().outputDocument;
    return 0;
}

// 579: p0 the document (not read); p1 int32* the page index.
std::optional<int16> HandleDeleteOutputPage(EngineRequest& request)
{
    const int32* index = request.ArgAs<int32>(1);
    if (!index)
        return 1;
    VXCVJobLinkIndexEntry* page = GetJobLinkIndexEntry(*index);
    if (!page)
        return 1;
    page->deleteFlag = 1;
    return 0;
}
