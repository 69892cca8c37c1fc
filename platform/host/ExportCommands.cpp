// The PDF and EPS exports (IPDFExportCmdData.h), the export session that
// export set-up providers build a document-part tree in, and the draw-event
// dispatcher every output uses (OutputHooks.h).
//
// PDF export: cairo writes the pages as the provider messages allow them;
// afterwards the file update (PDFFileUpdate.h) adds what cairo does not
// know, in one pass over the file: the document-part tree
// (/DPartRoot in the catalog, one /DPart dictionary per node with /DParts,
// /Start and /End, /DPM metadata; each page names its leaf in /DPart),
// with bleed, each page's trim and bleed boxes, and no transparency group on
// a page that paints nothing transparent.
#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <set>
#include <variant>

#include "ModelSupport.h"
#include "NumberRuns.h"
#include "OutputFile.h"
#include "OutputHooks.h"
#include "PDFFileUpdate.h"
#include "PlacedFileCache.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IImportFileCmdData.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IImportProvider.h"
#include "platform/sdk/IPDFExportCmdData.h"
#include "platform/sdk/IPDFExportSetupProvider.h"
#include "platform/sdk/IPDFFormXObjectSetupProvider.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/IUIDData.h"
#include "platform/sdk/IWorkspace.h"

namespace host::output {

std::vector<IPMUnknown*> MakeHooks(ServiceID service, PMIID iid)
{
    std::vector<IPMUnknown*> out;
    ISession* session = GetExecutionContextSession();
    InterfacePtr<IK2ServiceRegistry> registry(session, IID_IK2SERVICEREGISTRY);
    if (!registry)
        return out;
    for (int32 i = 0; i < registry->GetServiceProviderCount(service); ++i) {
        InterfacePtr<IK2ServiceProvider> p(registry->QueryNthServiceProvider(service, i));
        if (IPMUnknown* hook = p ? p->QueryInterface(iid) : nullptr)
            out.push_back(hook);
    }
    return out;
}

IDataBase* DocumentDataBase(const UIDRef& ref)
{
    IDataBase* db = ref.db;
    InterfacePtr<IDocument> doc(db, db ? db->GetRootUID() : kInvalidUID, IID_IDOCUMENT);
    return doc ? db : nullptr;
}

UIDList AllPages(IDataBase* db)
{
    UIDList pages(db);
    InterfacePtr<IPageList> list(db, db ? db->GetRootUID() : kInvalidUID, IID_IPAGELIST);
    for (int32 i = 0; list && i < list->GetPageCount(); ++i)
        pages.Append(list->GetNthPageUID(i));
    return pages;
}

}  // namespace host::output

namespace {

using namespace host;

// --- Draw events ------------------------------------------------------------------------

class DrwEvtDispatcherImpl : public CPMUnknown<IDrwEvtDispatcher> {
public:
    explicit DrwEvtDispatcherImpl(IPMUnknown* boss) : CPMUnknown<IDrwEvtDispatcher>(boss) {}
    void RegisterHandler(int32 eventID, IPMUnknown* handler, int32 priority) override
    {
        if (!handler)
            return;
        UnRegisterHandler(eventID, handler);
        auto& list = fHandlers[eventID];
        auto at = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.priority < priority; });
        list.insert(at, Entry{handler, priority});
    }
    void UnRegisterHandler(int32 eventID, IPMUnknown* handler) override
    {
        auto& list = fHandlers[eventID];
        list.erase(std::remove_if(list.begin(), list.end(), [&](const Entry& e) { return e.handler == handler; }),
                   list.end());
    }
    // Handlers of the event in turn until one handles it.
    bool Dispatch(int32 eventID, DrawEventData* data)
    {
        const auto list = fHandlers[eventID];   // a handler may unregister while called
        for (const Entry& e : list) {
            InterfacePtr<IDrwEvtHandler> h(static_cast<IDrwEvtHandler*>(e.handler->QueryInterface(IID_IDRWEVTHANDLER)));
            if (h && h->HandleDrawEvent(eventID, data))
                return true;
        }
        return false;
    }

private:
    struct Entry {
        IPMUnknown* handler;   // not AddRef'd: DrawEvents keeps the handlers
        int32 priority;
    };
    std::map<int32, std::vector<Entry>> fHandlers;
};
CREATE_PMINTERFACE(DrwEvtDispatcherImpl, kDrwEvtDispatcherImpl);

}  // namespace

namespace host::output {

DrawEvents::DrawEvents()
    : fDispatcher(static_cast<IDrwEvtDispatcher*>(hostsdk::CreateObject(kDrawEventDispatcherBoss, IID_IDRWEVTDISPATCHER))),
      fHandlers(Hooks<IDrwEvtHandler>(kDrawEventHandlerService, IID_IDRWEVTHANDLER))
{
    for (auto& h : fHandlers)
        h->RegisterDrawEvents(fDispatcher.get());
}

DrawEvents::~DrawEvents()
{
    for (auto& h : fHandlers)
        h->UnregisterDrawEvents(fDispatcher.get());
}

bool DrawEvents::Send(int32 event, IDataBase* db, UID uid)
{
    auto* d = dynamic_cast<DrwEvtDispatcherImpl*>(fDispatcher.get());
    if (!d)
        return false;
    DrawEventData data;
    data.eventID = event;
    data.item = UIDRef(db, uid);
    data.flags = DrawEventData::kPrinting;
    return d->Dispatch(event, &data);
}

void DrawEvents::Fill(render::Options* options)
{
    options->skipItem = [this](IDataBase* db, UID item) { return Send(kDrawItemEvent, db, item); };
    options->itemDrawn = [this](IDataBase* db, UID item) { Send(kDrawItemDoneEvent, db, item); };
}

void DrawEvents::Page(IDataBase* db, UID page, bool done) { Send(done ? kDrawPageDoneEvent : kDrawPageEvent, db, page); }

PageGroups AskFormProviders(const std::vector<InterfacePtr<IPDFFormXObjectSetupProvider>>& forms, IDataBase* db,
                            UID page, const render::Options& options)
{
    PageGroups groups;
    InterfacePtr<IPageList> pageList(db, db->GetRootUID(), IID_IPAGELIST);
    const int32 pageIndex = pageList ? pageList->GetPageIndex(page) : -1;
    for (size_t k = 0; k < forms.size(); ++k) {
        auto& f = forms[k];
        f->BeginPage(pageIndex);
        for (UID item : render::TopLevelItems(db, page, options)) {
            InterfacePtr<IPMUnknown> obj(db, item, IID_IHIERARCHY);
            int32 mode = 0, number = 0;
            f->GetItemMode(obj.get(), mode, number);
            if (k == 0)
                groups.Item(item, mode, number);
        }
        int32 mode = 0, number = 0;
        std::vector<int32> used;
        f->GetPageMode(mode, number, used);
        if (k == 0)
            groups.End(mode, number);
    }
    return groups;
}

}  // namespace host::output

namespace {

// --- The export session: document parts and metadata -------------------------------------
//
// A job files a node or two and a page under them per record, so the tree
// of 100,000 records must stay small until the file is written:
//   - a node is its level and three flags, 2 bytes. Its parent is not kept:
//     a node made under the last node made at the level above (as a
//     provider makes a tree, depth first) has that parent; only a node made
//     under another is listed with its parent ("elsewhere").
//   - the pages added are two lists of runs (NumberRuns.h), the leaf and
//     the position of each: a few runs for a whole job.
// So the children of a node that were made depth first follow it, before
// the next node at its level or above, and the walk in the order made
// (NodeWalk) finds each node's parent from the last node of each level.
//
// In the file the tree is the root dictionary and then each node that holds
// a written page, or a child that does, in the order the nodes were made:
// parents before their children.

struct PartNode {
    uint16_t level : 13;
    uint16_t hasPages : 1;
    uint16_t hasChildren : 1;
    uint16_t elsewhere : 1;   // its parent is listed
};
constexpr int32 kMaxPartLevel = (1 << 13) - 1;

// The last node made at each level, root first: a node at level l goes
// after the first l.
void ExtendPath(std::vector<int32>* path, int32 handle, int32 level)
{
    path->resize(size_t(level));
    path->push_back(handle);
}

struct MetaDict {
    // Keys in the order set; a value is a text or another dictionary's handle.
    std::vector<std::pair<std::string, std::variant<std::string, int32>>> entries;
    void Put(const std::string& key, std::variant<std::string, int32> v)
    {
        for (auto& e : entries)
            if (e.first == key) {
                e.second = std::move(v);
                return;
            }
        entries.emplace_back(key, std::move(v));
    }
};

// Which page of the written file each position of the export's page list
// became: positions count from 0, the ones left out are listed.
class WrittenPages {
public:
    void Written() { ++fPositions; }
    void LeftOut() { fLeftOut.push_back(fPositions++); }
    int32 Count() const { return fPositions - int32(fLeftOut.size()); }
    // -1: left out, or not reached.
    int32 PageOf(int64 position) const
    {
        if (position < 0 || position >= fPositions)
            return -1;
        const auto it = std::lower_bound(fLeftOut.begin(), fLeftOut.end(), int32(position));
        if (it != fLeftOut.end() && *it == position)
            return -1;
        return int32(position) - int32(it - fLeftOut.begin());
    }

private:
    int32 fPositions = 0;
    std::vector<int32> fLeftOut;
};

// A bit a node (by handle - 1), with the count of set bits before each word.
class NodeBits {
public:
    explicit NodeBits(size_t nodes = 0) : fWords((nodes + 63) / 64) {}
    void Set(size_t i) { fWords[i / 64] |= uint64_t(1) << (i % 64); }
    bool operator[](size_t i) const { return (fWords[i / 64] >> (i % 64) & 1) != 0; }
    // Counts the set bits; `Before` answers after it.
    int32 Count()
    {
        fBefore.resize(fWords.size());
        int32 total = 0;
        for (size_t w = 0; w < fWords.size(); ++w) {
            fBefore[w] = total;
            total += std::popcount(fWords[w]);
        }
        return total;
    }
    int32 Before(size_t i) const
    {
        return fBefore[i / 64] + std::popcount(fWords[i / 64] & ((uint64_t(1) << (i % 64)) - 1));
    }

private:
    std::vector<uint64_t> fWords;
    std::vector<int32> fBefore;
};

class PDFDocumentPartsImpl;

// The nodes in the order made, each with its parent.
class NodeWalk {
public:
    explicit NodeWalk(const PDFDocumentPartsImpl& parts) : fParts(&parts) {}
    // To the next node; false after the last.
    bool Next();
    int32 Handle() const { return fHandle; }
    int32 Parent() const { return fParent; }

private:
    const PDFDocumentPartsImpl* fParts;
    int32 fHandle = 0, fParent = 0;
    std::vector<int32> fPath;
};

// Where the tree goes in one written file: the root dictionary at object
// `root`, then each node that holds a written page, in the order made.
struct PartsLayout {
    int32 root = 0;              // 0: no tree
    int32 objects = 0;           // the root dictionary and the nodes
    NodeBits holds;              // the nodes written
    NumberRuns first, last;      // written pages of each leaf with pages, in the order made; -1: none
    NumberRuns leafOfPage;       // object numbers by written page; 0 (or past the end): none
    std::vector<std::pair<int32, int32>> madeElsewhere;   // (parent, child), sorted
    // The node written last, for the next one.
    std::optional<NodeWalk> walk;
    int32 written = 0;           // its object number
    int32 leaves = 0;            // leaves with pages passed
    int32 Number(int32 handle) const { return root + 1 + holds.Before(size_t(handle) - 1); }
};

class PDFDocumentPartsImpl : public CPMUnknown<IPDFDocumentParts> {
public:
    explicit PDFDocumentPartsImpl(IPMUnknown* boss) : CPMUnknown<IPDFDocumentParts>(boss) {}
    void SetLevelNames(const std::vector<PMString>& names) override
    {
        fLevels.clear();
        for (const PMString& n : names)
            fLevels.push_back(n.GetUTF8String());
    }
    void SetRecordLevel(int32 level) override { fRecordLevel = level; }
    NodeHandle CreateRootNode(int32) override
    {
        if (fNodes.empty()) {
            fNodes.push_back(PartNode{0, 0, 0, 0});
            ExtendPath(&fPath, 1, 0);
        }
        return 1;
    }
    NodeHandle AddChildNode(NodeHandle parent, int32 childLevel) override
    {
        PartNode* p = Find(parent);
        // The caller names the parent's level; a node below a leaf with pages makes no tree.
        if (!p || p->level != childLevel || p->hasPages || childLevel >= kMaxPartLevel)
            return 0;
        const int32 handle = int32(fNodes.size()) + 1;
        const bool depthFirst = size_t(childLevel) < fPath.size() && fPath[size_t(childLevel)] == parent;
        if (!depthFirst)
            fElsewhere.emplace_back(handle, int32(parent));
        p->hasChildren = 1;
        fNodes.push_back(PartNode{uint16_t(childLevel + 1), 0, 0, uint16_t(depthFirst ? 0 : 1)});
        ExtendPath(&fPath, handle, childLevel + 1);
        return handle;
    }
    ErrorCode AddPage(NodeHandle node, int32 position, bool16) override
    {
        PartNode* n = Find(node);
        if (!n || n->hasChildren || position < 0)
            return kFailure;
        n->hasPages = 1;
        fPageLeaves.Append(node);
        fPagePositions.Append(position);
        return kSuccess;
    }
    ErrorCode AttachMetadata(NodeHandle node, int32 dictionary) override
    {
        if (!Find(node) || !fDicts.count(dictionary))
            return kFailure;
        fMetadata[int32(node)] = dictionary;
        return kSuccess;
    }

    // Metadata (IPDFMetadataDicts forwards here).
    int32 CreateDictionary()
    {
        const int32 h = int32(fDicts.size()) + 1;
        fDicts[h];
        return h;
    }
    ErrorCode SetText(int32 dict, const std::string& key, const std::string& value)
    {
        auto it = fDicts.find(dict);
        if (it == fDicts.end() || key.empty())
            return kFailure;
        it->second.Put(key, value);
        return kSuccess;
    }
    ErrorCode AddDict(int32 parent, const std::string& key, int32 child)
    {
        auto it = fDicts.find(parent);
        if (it == fDicts.end() || !fDicts.count(child) || child == parent || key.empty() || Reaches(child, parent))
            return kFailure;
        it->second.Put(key, child);
        return kSuccess;
    }

    bool HasTree() const { return !fNodes.empty(); }
    // Lays the tree out over the written file, its objects the file's first
    // new ones.
    bool Lay(const host::pdf::FileUpdate& file, const WrittenPages& written, PartsLayout* layout,
             std::string* why) const;
    // Hands the text of object `n` of the layout to `put`; the objects are
    // asked for in order.
    void WriteObject(const host::pdf::FileUpdate& file, PartsLayout& layout, int32 n,
                     const host::pdf::FileUpdate::Put& put) const;

    size_t NodeCount() const { return fNodes.size(); }
    const PartNode& Node(int32 h) const { return fNodes[size_t(h) - 1]; }
    int32 ParentElsewhere(int32 h) const
    {
        const auto it = std::lower_bound(fElsewhere.begin(), fElsewhere.end(), std::make_pair(h, 0));
        return it->second;
    }

private:
    PartNode* Find(NodeHandle h)
    {
        return h > 0 && size_t(h) <= fNodes.size() ? &fNodes[size_t(h) - 1] : nullptr;
    }
    bool Reaches(int32 from, int32 target) const
    {
        if (from == target)
            return true;
        auto it = fDicts.find(from);
        if (it == fDicts.end())
            return false;
        for (const auto& e : it->second.entries)
            if (const int32* c = std::get_if<int32>(&e.second); c && Reaches(*c, target))
                return true;
        return false;
    }
    QPDFObjectHandle Dict(int32 h) const
    {
        QPDFObjectHandle d = QPDFObjectHandle::newDictionary();
        for (const auto& [key, v] : fDicts.at(h).entries) {
            if (const std::string* s = std::get_if<std::string>(&v))
                d.replaceKey("/" + key, QPDFObjectHandle::newUnicodeString(*s));
            else
                d.replaceKey("/" + key, Dict(std::get<int32>(v)));
        }
        return d;
    }

    std::vector<std::string> fLevels;
    int32 fRecordLevel = -1;
    // In blocks: a list this long is never copied to grow.
    std::deque<PartNode> fNodes;                     // handle h at h - 1; the root is 1
    std::vector<std::pair<int32, int32>> fElsewhere;   // (node, parent) of the nodes made elsewhere
    std::vector<int32> fPath;                        // the last node made at each level
    NumberRuns fPageLeaves, fPagePositions;          // by page added
    std::map<int32, int32> fMetadata;   // by node: its dictionary
    std::map<int32, MetaDict> fDicts;
};
CREATE_PMINTERFACE(PDFDocumentPartsImpl, kPDFDocumentPartsImpl);

bool NodeWalk::Next()
{
    if (size_t(fHandle) >= fParts->NodeCount())
        return false;
    ++fHandle;
    const int32 level = fParts->Node(fHandle).level;
    fParent = level == 0                           ? 0
              : fParts->Node(fHandle).elsewhere ? fParts->ParentElsewhere(fHandle)
                                                : fPath[size_t(level) - 1];
    ExtendPath(&fPath, fHandle, level);
    return true;
}

bool PDFDocumentPartsImpl::Lay(const host::pdf::FileUpdate& file, const WrittenPages& written,
                               PartsLayout* layout, std::string* why) const
{
    const size_t pages = file.PageCount();
    // The tree names pages by what the export counted as written.
    if (size_t(written.Count()) != pages) {
        *why = "the file holds " + std::to_string(pages) + " pages, the export wrote " +
               std::to_string(written.Count());
        return false;
    }
    const size_t nodes = fNodes.size();
    // Each leaf's first and last written page, leaf by leaf: the pages in
    // the order added when their leaves came in the order made (as a
    // provider adds them), else sorted by leaf.
    const size_t added = fPageLeaves.Size();
    std::vector<uint32_t> order;
    for (size_t i = 1; i < added && order.empty(); ++i)
        if (fPageLeaves[i] < fPageLeaves[i - 1]) {
            order.resize(added);
            std::iota(order.begin(), order.end(), 0u);
            std::stable_sort(order.begin(), order.end(),
                             [&](uint32_t a, uint32_t b) { return fPageLeaves[a] < fPageLeaves[b]; });
        }
    size_t next = 0;
    for (int32 h = 1; size_t(h) <= nodes; ++h) {
        if (!Node(h).hasPages)
            continue;
        int32 first = -1, last = -1;
        for (; next < added; ++next) {
            const size_t i = order.empty() ? next : order[next];
            if (fPageLeaves[i] != h)
                break;
            const int32 page = written.PageOf(fPagePositions[i]);
            if (page < 0 || size_t(page) >= pages)
                continue;
            first = first < 0 ? page : std::min(first, page);
            last = std::max(last, page);
        }
        layout->first.Append(first);
        layout->last.Append(last);
    }
    order = {};
    // A node holds a written page, or a child that does; children come
    // after their parents, so one walk from the end sees every child first.
    // A child made depth first tells the last node before it at the level
    // above (`pending` by level); one made elsewhere tells its parent.
    layout->holds = NodeBits(nodes);
    NodeBits told(nodes);
    std::vector<char> pending;
    int32 leaf = int32(layout->first.Size());
    for (int32 h = int32(nodes); h >= 1; --h) {
        const PartNode& n = Node(h);
        const size_t level = n.level;
        bool holds = told[size_t(h) - 1];
        if (n.hasPages)
            holds = layout->first[size_t(--leaf)] >= 0;
        if (level + 1 < pending.size()) {
            holds = holds || pending[level + 1];
            pending[level + 1] = 0;
        }
        if (!holds)
            continue;
        layout->holds.Set(size_t(h) - 1);
        if (level == 0) {
            continue;
        } else if (n.elsewhere) {
            told.Set(size_t(ParentElsewhere(h)) - 1);
        } else {
            pending.resize(std::max(pending.size(), level + 1));
            pending[level] = 1;
        }
    }
    if (nodes == 0 || !layout->holds[0]) {
        *why = "the document-part tree holds no page of the file";
        return false;
    }
    layout->objects = layout->holds.Count() + 1;
    layout->root = file.FirstNewObject();
    for (const auto& [child, parent] : fElsewhere)
        layout->madeElsewhere.emplace_back(parent, child);
    std::sort(layout->madeElsewhere.begin(), layout->madeElsewhere.end());
    // Each written page's leaf: in order when the leaves' pages follow each
    // other (the usual); else a later leaf wins a page that two cover.
    auto eachLeaf = [&](const std::function<void(int32 first, int32 last, int32 number)>& f) {
        int32 leaf = 0;
        for (int32 h = 1; size_t(h) <= nodes; ++h)
            if (Node(h).hasPages) {
                const int32 first = int32(layout->first[size_t(leaf)]), last = int32(layout->last[size_t(leaf)]);
                ++leaf;
                if (first >= 0)
                    f(first, last, layout->Number(h));
            }
    };
    bool inOrder = true;
    int32 end = -1;
    eachLeaf([&](int32 first, int32 last, int32) {
        inOrder = inOrder && first > end;
        end = std::max(end, last);
    });
    if (inOrder) {
        eachLeaf([&](int32 first, int32 last, int32 number) {
            while (layout->leafOfPage.Size() < size_t(first))
                layout->leafOfPage.Append(0);
            for (int32 p = first; p <= last; ++p)
                layout->leafOfPage.Append(number);
        });
    } else {
        std::vector<int32> leafOf(pages, 0);
        eachLeaf([&](int32 first, int32 last, int32 number) {
            std::fill(leafOf.begin() + first, leafOf.begin() + last + 1, number);
        });
        for (int32 number : leafOf)
            layout->leafOfPage.Append(number);
    }
    return true;
}

void PDFDocumentPartsImpl::WriteObject(const host::pdf::FileUpdate& file, PartsLayout& layout, int32 n,
                                       const host::pdf::FileUpdate::Put& put) const
{
    using host::pdf::ReferenceText;
    if (n == layout.root) {
        std::string text = "<< /Type /DPartRoot /DPartRootNode " + ReferenceText(layout.root + 1);
        if (!fLevels.empty()) {
            text += " /NodeNameList [";
            for (const std::string& l : fLevels)
                text += " " + QPDFObjectHandle::newName("/" + l).unparse();
            text += " ]";
        }
        if (fRecordLevel >= 0)
            text += " /RecordLevel " + std::to_string(fRecordLevel);
        put(text + " >>");
        return;
    }
    // Each node follows the one written before it; asked again, the walk
    // starts over.
    if (!layout.walk || n <= layout.written) {
        layout.walk.emplace(*this);
        layout.written = layout.root;
        layout.leaves = 0;
    }
    NodeWalk& walk = *layout.walk;
    int32 leaf = -1;   // of the node written, when it has pages
    while (layout.written < n && walk.Next()) {
        const int32 h = walk.Handle();
        leaf = Node(h).hasPages ? layout.leaves++ : -1;
        if (layout.holds[size_t(h) - 1])
            ++layout.written;
    }
    const int32 h = walk.Handle();
    const PartNode& node = Node(h);
    std::string text = "<< /Type /DPart /Parent " + ReferenceText(walk.Parent() ? layout.Number(walk.Parent()) : layout.root);
    if (auto m = fMetadata.find(h); m != fMetadata.end())
        text += " /DPM " + Dict(m->second).unparse();
    if (!node.hasChildren) {
        const int32 first = int32(layout.first[size_t(leaf)]), last = int32(layout.last[size_t(leaf)]);
        text += " /Start " + ReferenceText(file.PageObject(size_t(first)));
        if (last != first)
            text += " /End " + ReferenceText(file.PageObject(size_t(last)));
        put(text + " >>");
        return;
    }
    // The children in the order made: those made depth first follow the
    // node, before the next node at its level or above; those made
    // elsewhere (listed) come after them, made once the node was left.
    text += " /DParts [ [";
    auto elsewhere = std::lower_bound(layout.madeElsewhere.begin(), layout.madeElsewhere.end(), std::make_pair(h, 0));
    auto child = [&](int32 c) {
        if (layout.holds[size_t(c) - 1]) {
            text += ' ';
            text += ReferenceText(layout.Number(c));
        }
        // The root's list can be long: it goes out in pieces.
        if (text.size() >= 4096) {
            put(text);
            text.clear();
        }
    };
    for (int32 c = h + 1; size_t(c) <= fNodes.size() && Node(c).level > node.level; ++c)
        if (Node(c).level == node.level + 1 && !Node(c).elsewhere)
            child(c);
    for (; elsewhere != layout.madeElsewhere.end() && elsewhere->first == h; ++elsewhere)
        child(elsewhere->second);
    put(text + " ] ] >>");
}

class PDFMetadataDictsImpl : public CPMUnknown<IPDFMetadataDicts> {
public:
    explicit PDFMetadataDictsImpl(IPMUnknown* boss) : CPMUnknown<IPDFMetadataDicts>(boss) {}
    int32 CreateDictionary(int32) override { return Parts() ? Parts()->CreateDictionary() : 0; }
    ErrorCode SetTextValue(int32 d, const PMString& key, const PMString& value) override
    {
        return Parts() ? Parts()->SetText(d, NameOf(key), value.GetUTF8String()) : kFailure;
    }
    ErrorCode AddDictionary(int32 parent, const PMString& key, int32 child) override
    {
        return Parts() ? Parts()->AddDict(parent, NameOf(key), child) : kFailure;
    }

private:
    // A PDF name's characters: the key's printable ASCII, others as #xx.
    static std::string NameOf(const PMString& key)
    {
        std::string out;
        for (unsigned char c : key.GetUTF8String()) {
            if (c > 32 && c < 127 && c != '#' && c != '/' && c != '(' && c != ')' && c != '<' && c != '>' &&
                c != '[' && c != ']' && c != '{' && c != '}' && c != '%') {
                out += char(c);
            } else {
                char buf[4];
                std::snprintf(buf, sizeof buf, "#%02X", c);
                out += buf;
            }
        }
        return out;
    }
    PDFDocumentPartsImpl* Parts() const
    {
        InterfacePtr<IPDFDocumentParts> p(this, IID_IPDFDOCUMENTPARTS);
        return dynamic_cast<PDFDocumentPartsImpl*>(p.get());
    }
};
CREATE_PMINTERFACE(PDFMetadataDictsImpl, kPDFMetadataDictsImpl);

// --- Form XObjects -----------------------------------------------------------------------
//
// A form-XObject provider answers a mode for each top-level item of a page and
// one at the page's end (IPDFFormXObjectSetupProvider.h). Every run of items
// that it closes with an XObject number, or as a group already written (3),
// is drawn once into a recording surface; cairo's PDF surface writes a
// recording surface as one form XObject, however many pages paint it. A
// group that never closes is drawn item by item as usual.

// The form XObjects of one export: a recording surface per group written.
class FormXObjects {
public:
    FormXObjects() = default;
    FormXObjects(const FormXObjects&) = delete;
    FormXObjects& operator=(const FormXObjects&) = delete;
    ~FormXObjects()
    {
        for (cairo_surface_t* s : fSurfaces)
            cairo_surface_destroy(s);
    }
    // The surface of the group on the page: the one written before for the
    // same items on the same page when the provider says so (or reuses its
    // number), else a new recording of the items.
    cairo_surface_t* Of(IDataBase* db, UID page, const output::FormGroup& g, const render::Options& options, PMReal width,
                        PMReal height, std::string* why)
    {
        const Key key{page, g.items};
        if (g.known) {
            if (auto it = fByItems.find(key); it != fByItems.end())
                return it->second;
        } else if (auto it = fByNumber.find(g.number); it != fByNumber.end()) {
            return it->second;
        }
        const cairo_rectangle_t extents{0, 0, width, height};
        cairo_surface_t* s = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
        cairo_t* cr = cairo_create(s);
        render::Options alone = options;
        alone.drawTopLevel = nullptr;
        for (UID item : g.items) {
            std::string missing;
            if (!render::DrawTopLevelItem(cr, db, page, item, alone, &missing))
                render::AddDrawingReason(why, missing);
        }
        cairo_destroy(cr);
        fSurfaces.push_back(s);
        if (!g.known)
            fByNumber[g.number] = s;
        fByItems.emplace(key, s);
        return s;
    }
private:
    using Key = std::pair<UID, std::vector<UID>>;
    std::vector<cairo_surface_t*> fSurfaces;
    std::map<int32, cairo_surface_t*> fByNumber;
    std::map<Key, cairo_surface_t*> fByItems;
};

// --- The PDF export command ---------------------------------------------------------------

ErrorCode Fail(const std::string& why)
{
    CAlert::WarningAlert(PMString::FromUTF8("PDF export: " + why));
    ErrorUtils::PMSetGlobalErrorCode(kFailure);
    return kFailure;
}

// A box's text as a rectangle; false when it is none (a reference included).
bool Rectangle(const std::string& text, QPDFObjectHandle::Rectangle* r)
{
    try {
        QPDFObjectHandle box = QPDFObjectHandle::parse(text, "a box");
        if (!box.isRectangle())
            return false;
        *r = box.getArrayAsRectangle();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Adds trim and bleed boxes and the document-part tree to a written PDF,
// and takes the transparency group off each page that paints nothing
// transparent: cairo gives every page one, and a print path that meets one
// (PostScript, a printer's filters) draws the whole page as a picture.
bool FinishPDF(const std::string& path, const PDFDocumentPartsImpl* parts, const WrittenPages& written,
               const render::Options& o, std::string* why)
{
    const bool bleed = o.bleedTop > 0 || o.bleedBottom > 0 || o.bleedLeft > 0 || o.bleedRight > 0;
    const bool tree = parts && parts->HasTree();
    auto file = std::make_unique<pdf::FileUpdate>();
    if (!file->Open(path, why))
        return false;
    PartsLayout layout;
    if (tree && !parts->Lay(*file, written, &layout, why))
        return false;
    pdf::FileUpdate::Edits edits;
    edits.page = [&](size_t index, pdf::DictionaryText& page) {
        QPDFObjectHandle::Rectangle r;
        if (const std::string media = page.Get("/MediaBox"); bleed && Rectangle(media, &r)) {
            page.Set("/BleedBox", media);
            page.Set("/TrimBox", QPDFObjectHandle::newArray(
                                     QPDFObjectHandle::Rectangle(r.llx + o.bleedLeft, r.lly + o.bleedBottom,
                                                                 r.urx - o.bleedRight, r.ury - o.bleedTop))
                                     .unparse());
        }
        if (index < layout.leafOfPage.Size() && layout.leafOfPage[index])
            page.Set("/DPart", pdf::ReferenceText(int32(layout.leafOfPage[index])));
        if (!page.Get("/Group").empty() && !file->PaintsWithTransparency(page))
            page.Remove("/Group");
    };
    edits.catalog = [&](pdf::DictionaryText& catalog) {
        if (layout.root)
            catalog.Set("/DPartRoot", pdf::ReferenceText(layout.root));
    };
    edits.newObjects = layout.objects;
    edits.object = [&](int32 n, const pdf::FileUpdate::Put& put) { parts->WriteObject(*file, layout, n, put); };
    const std::string temp = path + ".parts";
    const UnfinishedFile listed(temp, "");
    const bool updated = file->Write(temp, edits, why);
    file.reset();
    if (!updated) {
        std::remove(temp.c_str());
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec && why)
        *why = ec.message();
    return !ec;
}

class PDFExportCmd : public Command {
public:
    explicit PDFExportCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        gfx::PlacedFileJob job;   // the placed files it reads go with it
        InterfacePtr<IUIDData> bound(this, IID_IUIDDATA);
        InterfacePtr<IOutputPages> outputPages(this, IID_IOUTPUTPAGES);
        InterfacePtr<ISysFileData> file(this, IID_ISYSFILEDATA);
        InterfacePtr<IPDFExportPrefs> prefs(this, IID_IPDFEXPORTPREFS);
        IDataBase* db = output::DocumentDataBase(bound ? bound->GetRef() : UIDRef());
        if (!db && outputPages)
            db = output::DocumentDataBase(UIDRef(outputPages->GetDataBase(), kInvalidUID));
        if (!db)
            db = output::DocumentDataBase(UIDRef(fItemList.GetDataBase(), kInvalidUID));
        if (!db) {
            Fail("no document to export");
            return;
        }
        const std::string path = file ? file->GetSysFile().GetPath() : std::string();
        if (path.empty()) {
            Fail("no file to export to");
            return;
        }
        // The pages in output order: the output pages, else the item list,
        // else all; as runs, since a job repeats its few pages.
        NumberRuns pages;
        if (outputPages && outputPages->GetDataBase() == db)
            for (int32 i = 0; i < outputPages->GetOutputPageCount(); ++i)
                pages.Append(outputPages->GetNthOutputPageUIDRef(i).uid);
        if (pages.Empty() && fItemList.GetDataBase() == db)
            for (UID uid : fItemList)
                if (db->GetClass(uid) == kPageBoss)
                    pages.Append(uid);
        if (pages.Empty())
            for (UID uid : output::AllPages(db))
                pages.Append(uid);
        for (size_t i = 0; i < pages.Size(); ++i)
            if (const UID uid = UID(pages[i]); !db->IsValidUID(uid) || db->GetClass(uid) != kPageBoss) {
                Fail("the page list names an object that is no page");
                return;
            }
        // A failed export leaves no file under the name, not even an older one.
        OutputFile output(path);
        std::string why;
        if (Export(db, pages, output, prefs.get(), &why) != kSuccess || !output.Commit(&why)) {
            std::remove(path.c_str());
            Fail(why);
        }
    }

private:
    ErrorCode Export(IDataBase* db, const NumberRuns& pages, OutputFile& file, const IPDFExportPrefs* prefs,
                     std::string* why)
    {
        render::Options options;
        if (prefs) {
            options.includeHiddenLayers = prefs->GetOption(IPDFExportPrefs::kIncludeHiddenLayers) != 0;
            options.includeNonPrintingLayers = prefs->GetOption(IPDFExportPrefs::kIncludeNonPrintingLayers) != 0;
            options.bleedTop = prefs->GetBleedTop();
            options.bleedBottom = prefs->GetBleedBottom();
            options.bleedLeft = prefs->GetBleedInside();
            options.bleedRight = prefs->GetBleedOutside();
        }
        InterfacePtr<IPDFDocumentParts> session(
            static_cast<IPDFDocumentParts*>(hostsdk::CreateObject(kPDFExportSessionBoss, IID_IPDFDOCUMENTPARTS)));
        auto providers = output::Hooks<IPDFExportSetupProvider>(kPDFExportSetupService, IID_IPDFEXPORTSETUPPROVIDER);
        std::vector<InterfacePtr<IPDFFormXObjectSetupProvider>> forms;
        for (auto& f : output::Hooks<IPDFFormXObjectSetupProvider>(kPDFFormXObjectSetupService,
                                                                    IID_IPDFFORMXOBJECTSETUPPROVIDER))
            if (f->IsActive())
                forms.push_back(std::move(f));
        output::DrawEvents events;
        events.Fill(&options);

        const PMRect first = render::PageSize(db, pages.Empty() ? kInvalidUID : UID(pages[0]));
        if (!file.Opened()) {
            file.Close(why);
            return kFailure;
        }
        const std::string& path = file.WritingPath();
        cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
            &OutputFile::Write, &file, std::max<PMReal>(1, first.Width() + options.bleedLeft + options.bleedRight),
            std::max<PMReal>(1, first.Height() + options.bleedTop + options.bleedBottom));
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            *why = std::string("cannot write ") + path + ": " + cairo_status_to_string(cairo_surface_status(surface));
            cairo_surface_destroy(surface);
            return kFailure;
        }
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "vdphost");
        cairo_t* cr = cairo_create(surface);

        auto tell = [&](int32 kind, UID page, int32 position, const char* text = nullptr) {
            PDFExportMessage m;
            m.kind = kind;
            m.session = session.get();
            m.db = db;
            m.page = page;
            m.text = text;
            bool write = true;
            for (auto& p : providers)
                write = p->HandlePDFExportMessage(m, position) != 0 && write;
            return write;
        };
        FormXObjects xobjects;   // lives until the surface is finished
        tell(PDFExportMessage::kStartExport, kInvalidUID, 0);
        for (auto& f : forms)
            f->ResetForExport();
        WrittenPages written;
        bool drawn = true;
        for (size_t i = 0; i < pages.Size(); ++i) {
            const UID page = UID(pages[i]);
            // The page's records are merged in its message and drawn after:
            // their placed files are checked once for both.
            gfx::NewPlacedFileRound();
            if (!tell(PDFExportMessage::kBeginPage, page, int32(i))) {
                written.LeftOut();
                continue;
            }
            // The page is drawn as it is now: the providers may have changed it.
            if (!db->IsValidUID(page)) {
                *why = "a page of the page list was deleted during the export";
                drawn = false;
                break;
            }
            const PMRect size = render::PageSize(db, page);
            cairo_pdf_surface_set_size(surface, std::max<PMReal>(1, size.Width() + options.bleedLeft + options.bleedRight),
                                       std::max<PMReal>(1, size.Height() + options.bleedTop + options.bleedBottom));
            // Every provider is asked; the first one's groups are written.
            const output::PageGroups groups = output::AskFormProviders(forms, db, page, options);
            // Each group goes on the page where its first item would be drawn.
            std::map<UID, cairo_surface_t*> formAt;
            std::set<UID> inForm;
            std::string missing;
            for (const output::FormGroup& g : groups.Groups()) {
                formAt[g.items.front()] =
                    xobjects.Of(db, page, g, options, size.Width() + options.bleedLeft + options.bleedRight,
                                size.Height() + options.bleedTop + options.bleedBottom, &missing);
                inForm.insert(g.items.begin(), g.items.end());
            }
            render::Options pageOptions = options;
            pageOptions.drawTopLevel = [&](cairo_t* pageCR, UID item) {
                if (auto it = formAt.find(item); it != formAt.end()) {
                    cairo_set_source_surface(pageCR, it->second, 0, 0);
                    cairo_paint(pageCR);
                }
                return inForm.count(item) != 0;
            };
            events.Page(db, page, false);
            std::string pageMissing;
            if (!render::DrawPage(cr, db, page, pageOptions, &pageMissing))
                render::AddDrawingReason(&missing, pageMissing);
            render::AddDrawingReason(why, missing);
            events.Page(db, page, true);
            // A context in error draws nothing more and shows no page.
            if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
                *why = "page " + std::to_string(i + 1) + " could not be drawn: " + cairo_status_to_string(cairo_status(cr));
                drawn = false;
                break;
            }
            for (auto& f : forms) {
                InterfacePtr<IPMUnknown> pageObj(db, page, IID_IHIERARCHY);
                f->EndPage(pageObj.get());
            }
            cairo_show_page(cr);
            written.Written();
        }
        // What was left out belongs in the report of whoever runs the export.
        if (drawn && !why->empty()) {
            const std::string text = "PDF export: " + *why;
            tell(PDFExportMessage::kLeftOut, kInvalidUID, 0, text.c_str());
        }
        tell(PDFExportMessage::kEndExport, kInvalidUID, int32(pages.Size()));
        cairo_destroy(cr);
        cairo_surface_finish(surface);
        const cairo_status_t status = cairo_surface_status(surface);
        cairo_surface_destroy(surface);
        if (!drawn)
            return kFailure;
        if (!file.Close(why))
            return kFailure;
        if (status != CAIRO_STATUS_SUCCESS) {
            *why = std::string("cairo could not write the PDF: ") + cairo_status_to_string(status);
            return kFailure;
        }
        // A picture that cannot be drawn is a box in the file and a warning, not a failure.
        if (!why->empty())
            CAlert::WarningAlert(PMString::FromUTF8("PDF export: " + *why));
        why->clear();
        auto* parts = dynamic_cast<PDFDocumentPartsImpl*>(session.get());
        if (!FinishPDF(path, parts, written, options, why))
            return kFailure;
        return kSuccess;
    }
};
CREATE_PMINTERFACE(PDFExportCmd, kPDFExportCmdImpl);

}  // namespace

namespace host {

void DefineExportClasses()
{
    using hostsdk::DefineClass;
    DefineClass({kPDFExportSessionBoss, kInvalidClass,
                 {{IID_IPDFDOCUMENTPARTS, kPDFDocumentPartsImpl}, {IID_IPDFMETADATADICTS, kPDFMetadataDictsImpl}}});
    DefineClass({kDrawEventDispatcherBoss, kInvalidClass, {{IID_IDRWEVTDISPATCHER, kDrwEvtDispatcherImpl}}});
    DefineClass({kPDFExportCmdBoss, kInvalidClass,
                 {{IID_ICOMMAND, kPDFExportCmdImpl},
                  {IID_IPDFEXPORTPREFS, kPDFExportPrefsImpl},
                  {IID_IPDFEXPORTSETTINGSSET, kPDFExportPrefsImpl},
                  {IID_IUIDDATA, kUIDDataImpl},
                  {IID_IPDFEXPORTSILENT, kBoolDataImpl},
                  {IID_ISYSFILEDATA, kSysFileDataImpl},
                  {IID_IEXPORTUIOPTION, kIntDataImpl},
                  {IID_IOUTPUTPAGES, kOutputPagesImpl}}});
}

}  // namespace host
