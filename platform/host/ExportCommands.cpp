// The PDF and EPS exports (IPDFExportCmdData.h), the export session that
// export set-up providers build a document-part tree in, and the draw-event
// dispatcher every output uses (OutputHooks.h).
//
// PDF export: cairo writes the pages as the provider messages allow them;
// afterwards qpdf adds what cairo does not know: the document-part tree
// (/DPartRoot in the catalog, one /DPart dictionary per node with /DParts,
// /Start and /End, /DPM metadata; each page names its leaf in /DPart) and,
// with bleed, each page's trim and bleed boxes.
#include <fcntl.h>
#include <unistd.h>

#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <variant>

#include "ModelSupport.h"
#include "OutputHooks.h"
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

struct PartNode {
    IPDFDocumentParts::NodeHandle parent = 0;
    int32 level = 0;
    std::vector<IPDFDocumentParts::NodeHandle> children;
    std::vector<int32> positions;
    int32 metadata = 0;
};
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
        if (fRoot != 0)
            return fRoot;
        fRoot = NewNode(0, 0);
        return fRoot;
    }
    NodeHandle AddChildNode(NodeHandle parent, int32 childLevel) override
    {
        auto it = fNodes.find(parent);
        // The caller names the parent's level; a node below a leaf with pages makes no tree.
        if (it == fNodes.end() || it->second.level != childLevel || !it->second.positions.empty())
            return 0;
        const NodeHandle n = NewNode(parent, it->second.level + 1);
        fNodes[parent].children.push_back(n);
        return n;
    }
    ErrorCode AddPage(NodeHandle node, int32 position, bool16) override
    {
        auto it = fNodes.find(node);
        if (it == fNodes.end() || !it->second.children.empty() || position < 0)
            return kFailure;
        it->second.positions.push_back(position);
        return kSuccess;
    }
    ErrorCode AttachMetadata(NodeHandle node, int32 dictionary) override
    {
        auto it = fNodes.find(node);
        if (it == fNodes.end() || !fDicts.count(dictionary))
            return kFailure;
        it->second.metadata = dictionary;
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

    bool HasTree() const { return fRoot != 0; }
    // Writes the tree into the written file; `pageOf` maps a position of the
    // page list to the written page's index (-1: left out).
    bool Write(QPDF& pdf, const std::vector<int32>& pageOf, std::string* why) const;

private:
    NodeHandle NewNode(NodeHandle parent, int32 level)
    {
        const NodeHandle h = NodeHandle(fNodes.size()) + 1;
        fNodes[h] = PartNode{parent, level, {}, {}, 0};
        return h;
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
    QPDFObjectHandle Dict(QPDF& pdf, int32 h) const
    {
        QPDFObjectHandle d = QPDFObjectHandle::newDictionary();
        for (const auto& [key, v] : fDicts.at(h).entries) {
            if (const std::string* s = std::get_if<std::string>(&v))
                d.replaceKey("/" + key, QPDFObjectHandle::newUnicodeString(*s));
            else
                d.replaceKey("/" + key, Dict(pdf, std::get<int32>(v)));
        }
        return d;
    }
    // The node's object, or null when it holds no written page.
    QPDFObjectHandle Node(QPDF& pdf, NodeHandle h, const QPDFObjectHandle& parent, const std::vector<int32>& pageOf,
                          std::vector<QPDFObjectHandle>& pages, std::vector<QPDFObjectHandle>& leafOfPage) const;

    std::vector<std::string> fLevels;
    int32 fRecordLevel = -1;
    NodeHandle fRoot = 0;
    std::map<NodeHandle, PartNode> fNodes;
    std::map<int32, MetaDict> fDicts;
};
CREATE_PMINTERFACE(PDFDocumentPartsImpl, kPDFDocumentPartsImpl);

QPDFObjectHandle PDFDocumentPartsImpl::Node(QPDF& pdf, NodeHandle h, const QPDFObjectHandle& parent,
                                            const std::vector<int32>& pageOf, std::vector<QPDFObjectHandle>& pages,
                                            std::vector<QPDFObjectHandle>& leafOfPage) const
{
    const PartNode& n = fNodes.at(h);
    QPDFObjectHandle node = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    node.replaceKey("/Type", QPDFObjectHandle::newName("/DPart"));
    node.replaceKey("/Parent", parent);
    if (n.metadata)
        node.replaceKey("/DPM", Dict(pdf, n.metadata));
    bool holds = false;
    if (n.children.empty()) {
        int32 first = -1, last = -1;
        for (int32 pos : n.positions) {
            const int32 page = pos >= 0 && size_t(pos) < pageOf.size() ? pageOf[size_t(pos)] : -1;
            if (page < 0 || size_t(page) >= pages.size())
                continue;
            first = first < 0 ? page : std::min(first, page);
            last = std::max(last, page);
        }
        if (first >= 0) {
            holds = true;
            node.replaceKey("/Start", pages[size_t(first)]);
            if (last != first)
                node.replaceKey("/End", pages[size_t(last)]);
            for (int32 p = first; p <= last; ++p)
                leafOfPage[size_t(p)] = node;
        }
    } else {
        QPDFObjectHandle kids = QPDFObjectHandle::newArray();
        for (NodeHandle c : n.children) {
            QPDFObjectHandle child = Node(pdf, c, node, pageOf, pages, leafOfPage);
            if (!child.isNull())
                kids.appendItem(child);
        }
        if (kids.getArrayNItems() > 0) {
            holds = true;
            QPDFObjectHandle wrapped = QPDFObjectHandle::newArray();
            wrapped.appendItem(kids);
            node.replaceKey("/DParts", wrapped);
        }
    }
    return holds ? node : QPDFObjectHandle::newNull();
}

bool PDFDocumentPartsImpl::Write(QPDF& pdf, const std::vector<int32>& pageOf, std::string* why) const
{
    std::vector<QPDFObjectHandle> pages;
    for (auto& p : QPDFPageDocumentHelper(pdf).getAllPages())
        pages.push_back(p.getObjectHandle());
    // The tree names pages by what the export counted as written.
    const auto counted = std::count_if(pageOf.begin(), pageOf.end(), [](int32 p) { return p >= 0; });
    if (size_t(counted) != pages.size()) {
        if (why)
            *why = "the file holds " + std::to_string(pages.size()) + " pages, the export wrote " +
                   std::to_string(counted);
        return false;
    }
    std::vector<QPDFObjectHandle> leafOfPage(pages.size(), QPDFObjectHandle::newNull());
    QPDFObjectHandle root = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    root.replaceKey("/Type", QPDFObjectHandle::newName("/DPartRoot"));
    QPDFObjectHandle top = Node(pdf, fRoot, root, pageOf, pages, leafOfPage);
    if (top.isNull()) {
        if (why)
            *why = "the document-part tree holds no page of the file";
        return false;
    }
    root.replaceKey("/DPartRootNode", top);
    if (!fLevels.empty()) {
        QPDFObjectHandle names = QPDFObjectHandle::newArray();
        for (const std::string& l : fLevels)
            names.appendItem(QPDFObjectHandle::newName("/" + l));
        root.replaceKey("/NodeNameList", names);
    }
    if (fRecordLevel >= 0)
        root.replaceKey("/RecordLevel", QPDFObjectHandle::newInteger(fRecordLevel));
    pdf.getRoot().replaceKey("/DPartRoot", root);
    for (size_t p = 0; p < pages.size(); ++p)
        if (!leafOfPage[p].isNull())
            pages[p].replaceKey("/DPart", leafOfPage[p]);
    return true;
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

// The file cairo writes the PDF into. cairo's own file writer can lose a
// write error at the end of the file (a full disk then leaves the file cut
// short, without its trailer, and the surface says all went well), so every
// write and the close are checked here.
class CheckedFile {
public:
    explicit CheckedFile(const std::string& path)
        : fPath(path), fFD(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666))
    {
        if (fFD < 0)
            fError = errno;
    }
    ~CheckedFile()
    {
        if (fFD >= 0)
            ::close(fFD);
    }
    CheckedFile(const CheckedFile&) = delete;
    CheckedFile& operator=(const CheckedFile&) = delete;

    // Cairo writes a PDF in many small pieces: they are gathered and go to
    // the file a buffer at a time.
    static cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length)
    {
        auto* f = static_cast<CheckedFile*>(closure);
        if (f->fBuffer.size() + length > kBufferSize)
            f->Flush();
        if (length >= kBufferSize)
            f->WriteOut(data, length);
        else
            f->fBuffer.append(reinterpret_cast<const char*>(data), length);
        return f->fError == 0 ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
    }
    // True when every byte reached the file; else false with the reason.
    bool Close(std::string* why)
    {
        Flush();
        if (fFD >= 0 && ::close(fFD) != 0 && fError == 0)
            fError = errno;
        fFD = -1;
        if (fError != 0 && why)
            *why = "cannot write " + fPath + ": " + std::strerror(fError);
        return fError == 0;
    }
    bool Opened() const { return fFD >= 0; }

private:
    static constexpr size_t kBufferSize = 1 << 16;

    void Flush()
    {
        WriteOut(reinterpret_cast<const unsigned char*>(fBuffer.data()), fBuffer.size());
        fBuffer.clear();
    }
    void WriteOut(const unsigned char* data, size_t length)
    {
        while (length > 0 && fError == 0) {
            const ssize_t n = fFD >= 0 ? ::write(fFD, data, length) : -1;
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                fError = n < 0 && fFD >= 0 ? errno : EBADF;
                break;
            }
            data += n;
            length -= size_t(n);
        }
    }

    std::string fPath;
    int fFD = -1;
    int fError = 0;
    std::string fBuffer;
};

ErrorCode Fail(const std::string& why)
{
    CAlert::WarningAlert(PMString::FromUTF8("PDF export: " + why));
    ErrorUtils::PMSetGlobalErrorCode(kFailure);
    return kFailure;
}

// Adds trim and bleed boxes and the document-part tree to a written PDF.
bool FinishPDF(const std::string& path, const PDFDocumentPartsImpl* parts, const std::vector<int32>& pageOf,
               const render::Options& o, std::string* why)
{
    const bool bleed = o.bleedTop > 0 || o.bleedBottom > 0 || o.bleedLeft > 0 || o.bleedRight > 0;
    if (!bleed && !(parts && parts->HasTree()))
        return true;
    const std::string temp = path + ".parts";
    try {
        QPDF pdf;
        pdf.processFile(path.c_str());
        if (bleed)
            for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
                QPDFObjectHandle page_ = page.getObjectHandle();
                QPDFObjectHandle media = page_.getKey("/MediaBox");
                if (!media.isRectangle())
                    continue;
                const auto r = media.getArrayAsRectangle();
                page_.replaceKey("/BleedBox", media);
                page_.replaceKey("/TrimBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(
                                                 r.llx + o.bleedLeft, r.lly + o.bleedBottom, r.urx - o.bleedRight,
                                                 r.ury - o.bleedTop)));
            }
        if (parts && parts->HasTree() && !parts->Write(pdf, pageOf, why))
            return false;
        QPDFWriter w(pdf, temp.c_str());
        w.setStaticID(false);
        w.write();
    } catch (const std::exception& e) {
        std::remove(temp.c_str());
        if (why)
            *why = e.what();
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
        // The pages in output order: the output pages, else the item list, else all.
        std::vector<UID> pages;
        if (outputPages && outputPages->GetDataBase() == db)
            for (int32 i = 0; i < outputPages->GetOutputPageCount(); ++i)
                pages.push_back(outputPages->GetNthOutputPageUIDRef(i).uid);
        if (pages.empty() && fItemList.GetDataBase() == db)
            for (UID uid : fItemList)
                if (db->GetClass(uid) == kPageBoss)
                    pages.push_back(uid);
        if (pages.empty())
            for (UID uid : output::AllPages(db))
                pages.push_back(uid);
        for (UID uid : pages)
            if (!db->IsValidUID(uid) || db->GetClass(uid) != kPageBoss) {
                Fail("the page list names an object that is no page");
                return;
            }
        // Written beside its name and moved there once whole, so a failed
        // export leaves no cut-short file under the name.
        const std::string writing = path + ".writing";
        std::string why;
        if (Export(db, pages, writing, prefs.get(), &why) != kSuccess || !MoveInto(writing, path, &why)) {
            std::remove(writing.c_str());
            std::remove(path.c_str());
            Fail(why);
        }
    }

private:
    static bool MoveInto(const std::string& from, const std::string& to, std::string* why)
    {
        std::error_code ec;
        std::filesystem::rename(from, to, ec);
        if (ec)
            *why = "cannot write " + to + ": " + ec.message();
        return !ec;
    }

    ErrorCode Export(IDataBase* db, const std::vector<UID>& pages, const std::string& path, const IPDFExportPrefs* prefs,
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

        const PMRect first = render::PageSize(db, pages.empty() ? kInvalidUID : pages.front());
        CheckedFile file(path);
        if (!file.Opened()) {
            file.Close(why);
            return kFailure;
        }
        cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
            &CheckedFile::Write, &file, std::max<PMReal>(1, first.Width() + options.bleedLeft + options.bleedRight),
            std::max<PMReal>(1, first.Height() + options.bleedTop + options.bleedBottom));
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            *why = std::string("cannot write ") + path + ": " + cairo_status_to_string(cairo_surface_status(surface));
            cairo_surface_destroy(surface);
            return kFailure;
        }
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "vdphost");
        cairo_t* cr = cairo_create(surface);

        auto tell = [&](int32 kind, UID page, int32 position) {
            PDFExportMessage m;
            m.kind = kind;
            m.session = session.get();
            m.db = db;
            m.page = page;
            bool write = true;
            for (auto& p : providers)
                write = p->HandlePDFExportMessage(m, position) != 0 && write;
            return write;
        };
        FormXObjects xobjects;   // lives until the surface is finished
        tell(PDFExportMessage::kStartExport, kInvalidUID, 0);
        for (auto& f : forms)
            f->ResetForExport();
        std::vector<int32> pageOf(pages.size(), -1);
        int32 written = 0;
        bool drawn = true;
        for (size_t i = 0; i < pages.size(); ++i) {
            if (!tell(PDFExportMessage::kBeginPage, pages[i], int32(i)))
                continue;
            // The page is drawn as it is now: the providers may have changed it.
            if (!db->IsValidUID(pages[i])) {
                *why = "a page of the page list was deleted during the export";
                drawn = false;
                break;
            }
            const PMRect size = render::PageSize(db, pages[i]);
            cairo_pdf_surface_set_size(surface, std::max<PMReal>(1, size.Width() + options.bleedLeft + options.bleedRight),
                                       std::max<PMReal>(1, size.Height() + options.bleedTop + options.bleedBottom));
            // Every provider is asked; the first one's groups are written.
            const output::PageGroups groups = output::AskFormProviders(forms, db, pages[i], options);
            // Each group goes on the page where its first item would be drawn.
            std::map<UID, cairo_surface_t*> formAt;
            std::set<UID> inForm;
            std::string missing;
            for (const output::FormGroup& g : groups.Groups()) {
                formAt[g.items.front()] =
                    xobjects.Of(db, pages[i], g, options, size.Width() + options.bleedLeft + options.bleedRight,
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
            events.Page(db, pages[i], false);
            std::string pageMissing;
            if (!render::DrawPage(cr, db, pages[i], pageOptions, &pageMissing))
                render::AddDrawingReason(&missing, pageMissing);
            render::AddDrawingReason(why, missing);
            events.Page(db, pages[i], true);
            // A context in error draws nothing more and shows no page.
            if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
                *why = "page " + std::to_string(i + 1) + " could not be drawn: " + cairo_status_to_string(cairo_status(cr));
                drawn = false;
                break;
            }
            for (auto& f : forms) {
                InterfacePtr<IPMUnknown> pageObj(db, pages[i], IID_IHIERARCHY);
                f->EndPage(pageObj.get());
            }
            cairo_show_page(cr);
            pageOf[i] = written++;
        }
        tell(PDFExportMessage::kEndExport, kInvalidUID, int32(pages.size()));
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
        if (!FinishPDF(path, parts, pageOf, options, why))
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
