// The copy-fit facade (see TextrimFacade.h).
//
// A list fit is one command sequence: committed at its end, aborted (every
// fit of the list rolled back) when the user cancels through the progress
// bar. A story shown by several frames is fitted once.
#include "layout/textrim/TextrimFacade.h"

#include <algorithm>
#include <cstring>

#include "layout/textrim/TextrimIDs.h"
#include "layout/textrim/TextrimTags.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IFrameList.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IGraphicFrameData.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISpreadLayer.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/ITableModel.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/ProgressBar.h"

using namespace textrim_status;

namespace {

TextrimCounters gCounters;
bool gInRequest = false;

class ListSequence {
public:
    explicit ListSequence(const char* key) : fSeq(CmdUtils::BeginCommandSequence())
    {
        if (fSeq && key) {
            PMString name(key);
            name.Translate();
            fSeq->SetName(name);
        }
    }
    ~ListSequence() { End(); }
    void End()
    {
        if (fSeq)
            CmdUtils::EndCommandSequence(fSeq);
        fSeq = nullptr;
    }
    void Abort()
    {
        if (fSeq)
            CmdUtils::AbortCommandSequence(fSeq);
        fSeq = nullptr;
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    }

private:
    ICommandSequence* fSeq;
};

// The story a text frame shows, kInvalidUID for anything else.
UID StoryOfFrame(IDataBase* db, UID item)
{
    InterfacePtr<IGraphicFrameData> frame(db, item, IID_IGRAPHICFRAMEDATA);
    if (!frame || !frame->IsTextFrame())
        return kInvalidUID;
    InterfacePtr<ITextFrameColumn> column(db, frame->GetTextContentUID(), IID_ITEXTFRAMECOLUMN);
    return column ? column->GetStoryUID() : kInvalidUID;
}

bool IsTextFrameItem(IDataBase* db, UID item) { return StoryOfFrame(db, item) != kInvalidUID; }

// The graphic frame of a story's first column: where the story's tag lives.
UIDRef CarrierOfStory(IDataBase* db, UID story)
{
    InterfacePtr<IFrameList> frames(db, story, IID_IFRAMELIST);
    if (!frames || frames->GetFrameCount() == 0)
        return UIDRef();
    InterfacePtr<IHierarchy> column(db, frames->GetNthFrameUID(0), IID_IHIERARCHY);
    if (!column || column->GetParentUID() == kInvalidUID)
        return UIDRef();
    return UIDRef(db, column->GetParentUID());
}

// The story whose frames show a thread: a cell's text shows in its table's story.
UID FramedStoryOfKey(IDataBase* db, const TextrimThreadKey& key)
{
    if (db->GetClass(key.owner) == kTableModelBoss) {
        InterfacePtr<ITableModel> table(db, key.owner, IID_ITABLEMODEL);
        return table ? table->GetStoryUID() : kInvalidUID;
    }
    return key.owner;
}

int16 ReadTag(const UIDRef& carrier, textrimslug* out)
{
    if (!carrier.db)
        return 0;
    InterfacePtr<ITextrimFrameTagData> holder(carrier.db, carrier.uid, textrim_ids::kFrameTagDataIID);
    if (!holder)
        return 0;
    if (!out)
        return holder->HasTag();
    if (!holder->HasTag())
        return 0;
    std::memcpy(out, holder->GetTag(), sizeof *out);
    const uint8* stored = reinterpret_cast<const uint8*>(holder->GetTag());
    if (stored[0] == 0x00 && stored[1] == 0x05)   // version 5: another layout
        return 0;
    SwapTextrimSlug(out);
    // A preset index outside the ten makes the tag unusable.
    if (out->presetIndex < 0 || out->presetIndex > 9)
        return 0;
    return 1;
}

// Items of a document page, in order, groups entered from the last member.
template <class Visit>
bool VisitItem(IDataBase* db, UID item, Visit& visit)
{
    InterfacePtr<IHierarchy> h(db, item, IID_IHIERARCHY);
    if (!h)
        return true;
    InterfacePtr<IGraphicFrameData> frame(db, item, IID_IGRAPHICFRAMEDATA);
    if (!frame) {
        if (h->GetChildCount() >= 2)
            for (int32 i = h->GetChildCount() - 1; i >= 0; --i)
                if (!VisitItem(db, h->GetChildUID(i), visit))
                    return false;
        return true;
    }
    return visit(item);
}

template <class Visit>
bool WalkSpread(IDataBase* db, UID spread, Visit& visit)
{
    InterfacePtr<IHierarchy> s(db, spread, IID_IHIERARCHY);
    if (!s)
        return true;
    for (int32 l = 0; l < s->GetChildCount(); ++l) {
        const UID layerUID = s->GetChildUID(l);
        InterfacePtr<ISpreadLayer> layer(db, layerUID, IID_ISPREADLAYER);
        if (!layer || layer->IsPagesLayer())
            continue;
        InterfacePtr<IHierarchy> items(db, layerUID, IID_IHIERARCHY);
        for (int32 i = 0; items && i < items->GetChildCount(); ++i)
            if (!VisitItem(db, items->GetChildUID(i), visit))
                return false;
    }
    return true;
}

std::vector<UID> SpreadsOf(IDataBase* db)
{
    std::vector<UID> spreads;
    InterfacePtr<ISpreadList> list(db, db->GetRootUID(), IID_ISPREADLIST);
    for (int32 i = 0; list && i < list->GetSpreadCount(); ++i)
        spreads.push_back(list->GetNthSpreadUID(i));
    return spreads;
}

// The 1-based number of the document page an item lies on; 0 when none.
int32 PageNumberOf(IDataBase* db, UID item)
{
    InterfacePtr<IHierarchy> h(db, item, IID_IHIERARCHY);
    InterfacePtr<IGeometry> g(db, item, IID_IGEOMETRY);
    InterfacePtr<ISpread> spread(db, h ? h->GetSpreadUID() : kInvalidUID, IID_ISPREAD);
    InterfacePtr<IPageList> pages(db, db->GetRootUID(), IID_IPAGELIST);
    if (!g || !spread || !pages)
        return 0;
    return pages->GetPageIndex(spread->GetOwnerPageUID(g->GetBounds())) + 1;
}

}  // namespace

const TextrimCounters& TextrimListCounters() { return gCounters; }
void SetTextrimInRequest(bool inRequest) { gInRequest = inRequest; }

bool GetTextrimThreadOfKey(IDataBase* db, const TextrimThreadKey& key, TextrimThread* thread)
{
    if (!db || !db->IsValidUID(key.owner))
        return false;
    const ClassID cls = db->GetClass(key.owner);
    if (cls == kTextStoryBoss)
        return key.key == 0 && GetTextrimMainThread(db, key.owner, thread);
    if (cls != kTableModelBoss)
        return false;
    InterfacePtr<ITableModel> table(db, key.owner, IID_ITABLEMODEL);
    const int32 columns = table ? table->GetColumnCount() : 0;
    if (columns <= 0)
        return false;
    InterfacePtr<ITableCell> cell(db, table->GetCellUID(int32(key.key) / columns, int32(key.key) % columns),
                                  IID_ITABLECELL);
    if (!cell || !GetTextrimMainThread(db, cell->GetTextStoryUID(), thread))
        return false;
    thread->framed = table->GetStoryUID();
    return true;
}

UID GetTextrimStoryUID(IDataBase* db, UID item) { return db ? StoryOfFrame(db, item) : kInvalidUID; }

void CollectTextrimThreadKeys(IDataBase* db, UID item, std::vector<TextrimThreadKey>* keys)
{
    const UID story = GetTextrimStoryUID(db, item);
    InterfacePtr<ITextModel> model(db, story, IID_ITEXTMODEL);
    if (!model)
        return;
    keys->push_back({story, 0});
    for (int32 t = 0; t < model->GetTableCount(); ++t) {
        const UID tableUID = model->GetNthTableUID(t);
        InterfacePtr<ITableModel> table(db, tableUID, IID_ITABLEMODEL);
        if (!table)
            continue;
        const int32 columns = table->GetColumnCount();
        for (int32 r = 0; r < table->GetBodyRowCount(); ++r)
            for (int32 c = 0; c < columns; ++c)
                if (table->IsAnchor(r, c))
                    keys->push_back({tableUID, uint32(r * columns + c)});
    }
}

int32 FitTextrimThreadList(IDataBase* db, const std::vector<TextrimThreadKey>& keys, const prm* settings,
                           int32 ignore, const char* sequenceKey, BaseProgressBar* progress)
{
    int32 status = 0;
    prm copy{};
    if (settings)
        copy = *settings;
    SetTextrimProgress(progress);
    gCounters = TextrimCounters{};
    ListSequence seq(sequenceKey);
    std::vector<TextrimThreadKey> fitted;
    const size_t n = keys.size();
    for (size_t i = 0; i < n && status == 0; ++i) {
        if (progress) {
            progress->SetPosition(int32(i * 100 / n));
            if (progress->WasCancelled(1)) {
                seq.Abort();
                SetTextrimProgress(nullptr);
                return kCancelled;
            }
        }
        const TextrimThreadKey& key = keys[i];
        TextrimThread thread;
        if (std::find(fitted.begin(), fitted.end(), key) != fitted.end() || !GetTextrimThreadOfKey(db, key, &thread))
            continue;
        textrimslug tag;
        const prm* use = &copy;
        if (!settings) {
            if (!ReadTag(CarrierOfStory(db, FramedStoryOfKey(db, key)), &tag))
                continue;
            use = &tag.settings;
        }
        int16 adjusted = 0, truncated = 0;
        if (FitTextrimStory(thread, use, 0, ignore, &status, &adjusted, &truncated))
            fitted.push_back(key);
        if (truncated)
            ++gCounters.truncated;
        // The thread may have lost characters: measure what is there now.
        if (GetTextrimThreadOfKey(db, key, &thread) && IsTextOverset(thread, int16(ignore))) {
            ++gCounters.stillOverset;
        } else if (gInRequest && (status == kAtLimit || status == kAutoLeading)) {
            ++gCounters.fitAtLimit;
            status = 0;
        }
    }
    seq.End();
    SetTextrimProgress(nullptr);
    if (fitted.empty() && status == 0)
        status = kNothingFitted;
    return status;
}

int32 FitTextrimItems(const UIDList& items, const prm* settings, int32 ignore, const char* sequenceKey,
                      BaseProgressBar* progress)
{
    std::vector<TextrimThreadKey> keys;
    for (UID item : items)
        CollectTextrimThreadKeys(items.GetDataBase(), item, &keys);
    return FitTextrimThreadList(items.GetDataBase(), keys, settings, ignore, sequenceKey, progress);
}

int32 FitTextrimFrames(const UIDList& frames, const prm* settings, int32 ignore)
{
    return FitTextrimItems(frames, settings, ignore, textrim_keys::kFitFrames, nullptr);
}

int32 FitTextrimPages(const UIDRef& page, const prm* settings, int32 ignore)
{
    InterfacePtr<IHierarchy> h(page.db, page.uid, IID_IHIERARCHY);
    InterfacePtr<ISpread> spread(page.db, h ? h->GetSpreadUID() : kInvalidUID, IID_ISPREAD);
    UIDList frames(page.db);
    if (spread) {
        UIDList onPage(page.db);
        spread->GetItemsOnPage(spread->GetPageIndex(page.uid), &onPage);
        auto collect = [&](UID item) {
            if (IsTextFrameItem(page.db, item))
                frames.Append(item);
            return true;
        };
        for (int32 i = onPage.Length() - 1; i >= 0; --i)
            VisitItem(page.db, onPage.At(i), collect);
    }
    return FitTextrimItems(frames, settings, ignore, textrim_keys::kFitPages, nullptr);
}

int32 FitTextrimDocument(const UIDRef& document, const prm* settings, int32 ignore, int32 firstPage,
                         int32 lastPage)
{
    PMString title(textrim_keys::kProgressTitle);
    title.Translate();
    TaskProgressBar bar(title, 100);
    bar.StartTask(PMString(settings ? textrim_keys::kProgressFitAll : textrim_keys::kProgressFitTagged));
    bar.SetTaskText(PMString(textrim_keys::kProgressGather));
    UIDList frames(document.db);
    auto collect = [&](UID item) {
        if (!IsTextFrameItem(document.db, item))
            return true;
        const int32 page = PageNumberOf(document.db, item);
        if ((firstPage < 1 || page >= firstPage) && (lastPage < 1 || (page >= 1 && page <= lastPage)))
            frames.Append(item);
        return true;
    };
    for (UID spread : SpreadsOf(document.db)) {
        if (bar.WasCancelled(1))
            return kCancelled;
        WalkSpread(document.db, spread, collect);
    }
    bar.SetTaskText(PMString(textrim_keys::kProgressProcess));
    return FitTextrimItems(frames, settings, ignore, settings ? textrim_keys::kFitDocument : textrim_keys::kFitTagged,
                           &bar);
}

int32 CountTextrimPages(const UIDRef& document)
{
    InterfacePtr<IPageList> pages(document.db, document.db ? document.db->GetRootUID() : kInvalidUID, IID_IPAGELIST);
    return pages ? pages->GetPageCount() : 0;
}

UIDRef GetTextrimPage(const UIDRef& document, int32 number)
{
    InterfacePtr<IPageList> pages(document.db, document.db ? document.db->GetRootUID() : kInvalidUID, IID_IPAGELIST);
    const UID page = pages ? pages->GetNthPageUID(number - 1) : kInvalidUID;
    return page != kInvalidUID ? UIDRef(document.db, page) : UIDRef();
}

namespace {
// The overset text frames of a document in walk order, and where `start` is.
std::vector<UID> OversetFrames(IDataBase* db, int16 ignore)
{
    std::vector<UID> overset;
    auto visit = [&](UID item) {
        TextrimThread thread;
        if (GetTextrimMainThread(db, GetTextrimStoryUID(db, item), &thread) && IsTextOverset(thread, ignore))
            overset.push_back(item);
        return true;
    };
    for (UID spread : SpreadsOf(db))
        WalkSpread(db, spread, visit);
    return overset;
}
std::vector<UID> TextFrames(IDataBase* db)
{
    std::vector<UID> frames;
    auto visit = [&](UID item) {
        if (IsTextFrameItem(db, item))
            frames.push_back(item);
        return true;
    };
    for (UID spread : SpreadsOf(db))
        WalkSpread(db, spread, visit);
    return frames;
}
UIDRef NeighbourOverset(const UIDRef& frame, int16 ignore, bool next)
{
    if (!frame.db)
        return UIDRef();
    const std::vector<UID> all = TextFrames(frame.db);
    const auto at = std::find(all.begin(), all.end(), frame.uid);
    if (at == all.end())
        return UIDRef();
    const std::vector<UID> overset = OversetFrames(frame.db, ignore);
    const auto pos = size_t(at - all.begin());
    UIDRef found;
    for (UID o : overset) {
        const auto p = size_t(std::find(all.begin(), all.end(), o) - all.begin());
        if (next && p > pos)
            return UIDRef(frame.db, o);
        if (!next && p < pos)
            found = UIDRef(frame.db, o);
    }
    return found;
}
}  // namespace

UIDRef FindFirstOversetFrame(const UIDRef& document, int16 ignore)
{
    if (!document.db)
        return UIDRef();
    const std::vector<UID> overset = OversetFrames(document.db, ignore);
    return overset.empty() ? UIDRef() : UIDRef(document.db, overset.front());
}
UIDRef FindNextOversetFrame(const UIDRef& frame, int16 ignore) { return NeighbourOverset(frame, ignore, true); }
UIDRef FindPreviousOversetFrame(const UIDRef& frame, int16 ignore) { return NeighbourOverset(frame, ignore, false); }

bool IsLastUndoTextrim(IDataBase* db)
{
    ICommandProcessor* processor = CmdUtils::GetCommandProcessor();
    if (!db || !processor || !processor->CanUndo(db))
        return false;
    PMString name = processor->GetUndoName(db);
    name.Translate();
    PMString copyFit(textrim_keys::kUndoName);
    copyFit.Translate();
    return name == copyFit;
}

ErrorCode UndoLastTextrim(IDataBase* db)
{
    return IsLastUndoTextrim(db) ? CmdUtils::GetCommandProcessor()->Undo(db) : kFailure;
}

UIDRef GetTextrimTagItem(const UIDRef& item)
{
    if (!item.db)
        return UIDRef();
    return CarrierOfStory(item.db, GetTextrimStoryUID(item.db, item.uid));
}

int16 GetTextrimTag(const UIDRef& item, textrimslug* out) { return ReadTag(GetTextrimTagItem(item), out); }

ErrorCode SetTextrimTag(const UIDList& items, const textrimslug* tag)
{
    if (items.IsEmpty())
        return kFailure;
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(textrim_ids::kSetFrameTagDataCmdBoss));
    InterfacePtr<ITextrimFrameTagData> data(cmd, textrim_ids::kFrameTagDataIID);
    if (!cmd || !data)
        return kFailure;
    if (tag) {
        textrimslug stored = *tag;
        SwapTextrimSlug(&stored);
        data->SetTag(&stored);
    } else {
        data->SetTag(nullptr);
    }
    cmd->SetItemList(items);
    return CmdUtils::ProcessCommand(cmd);
}
