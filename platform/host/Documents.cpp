// The host's document operations and open-document list (see Documents.h),
// the document signals raised around them, and the application's
// IDocumentList and IDocFileHandler.
//
// Order of one operation (x = new, open, save, save as, save a copy, revert,
// close):
//   before-x -> the work -> during-x (new, open, revert) -> list change
//   (new, open, close; told to the document list's subject) -> after-x
// A failed operation raises no further signals after the failure and
// answers the error. A closed document's database lives until after-close
// has been told, so responders can still look at it.
#include "Documents.h"

#include <algorithm>
#include <memory>

#include "Database.h"
#include "DocumentFile.h"
#include "HostCommands.h"
#include "ModelSupport.h"
#include "PlacedFileCache.h"
#include "ServiceRegistry.h"
#include "TextModelSupport.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/CIdleTask.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/HostFolders.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IApplication.h"
#include "platform/sdk/IDocFileHandler.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IDocumentList.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IGraphicFrameData.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/ILinkData.h"
#include "platform/sdk/IMasterSpread.h"
#include "platform/sdk/IMasterSpreadList.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/IResponder.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/ISubject.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/IUIDData.h"

namespace host {
void DefineDocumentClasses();
}

namespace {

using host::Database;

// The front document; none on a server unless one was set.
Database* gFront = nullptr;

// Never destroyed: documents still open at process exit (the host stops
// closing them all) would hold objects of plug-ins already unloaded.
std::vector<std::unique_ptr<Database>>& Open()
{
    // Each entry owns its Database. Documents are appended when new or opened and erased when
    // closed, so the order is that of opening; GetNthDoc counts in it and CloseAllDocuments works
    // from its end.
    static auto* docs = new std::vector<std::unique_ptr<Database>>;
    return *docs;
}

// Only counts up: making, closing and making again gives Untitled-1 and then Untitled-2. It is
// raised after the objects are built, so a failed NewDocument uses up no number.
int32 gUntitled = 0;

// Turns a reference from a caller into a Database of the list. The pointer is compared before
// anything is read through it, and the UID must be the root's, so a reference to a page of an open
// document answers null just as an empty reference does.
Database* Find(const UIDRef& doc)
{
    for (auto& d : Open())
        if (d.get() == doc.db && doc.uid == d->GetRootUID())
            return d.get();
    return nullptr;
}

UIDRef RefOf(Database* db) { return UIDRef(db, db->GetRootUID()); }

// Lets a caller give the reason and the error in one return statement. `why` may be null when
// nobody wants the text.
ErrorCode Failed(std::string* why, const std::string& reason)
{
    if (why)
        *why = reason;
    return kFailure;
}

// --- Signals ----------------------------------------------------------------------

class SignalMgrImpl : public CPMUnknown<ISignalMgr> {
public:
    explicit SignalMgrImpl(IPMUnknown* boss) : CPMUnknown<ISignalMgr>(boss) {}
    ServiceID GetServiceID() const override { return fService; }
    // Set by RaiseSignal once the object exists and before any responder runs; CallResponders
    // reads it back through GetServiceID to choose whom to call.
    ServiceID fService;
};
CREATE_PMINTERFACE(SignalMgrImpl, kSignalMgrImpl);

// What a document signal carries. The document is empty in the before signals of new and open,
// where none exists yet, and the file is empty for a new document. The fields are public so that
// the fill function of RaiseSignal can set them, while responders get only the const getters.
class DocumentSignalDataImpl : public CPMUnknown<IDocumentSignalData> {
public:
    explicit DocumentSignalDataImpl(IPMUnknown* boss) : CPMUnknown<IDocumentSignalData>(boss) {}
    UIDRef GetDocument() const override { return fDoc; }
    const IDFile& GetFile() const override { return fFile; }
    UIDRef fDoc;
    IDFile fFile;
};
CREATE_PMINTERFACE(DocumentSignalDataImpl, kDocumentSignalDataImpl);

// What the spread duplication signal carries; filled by RaiseSpreadsDuplicated.
class DuplicateSpreadSignalDataImpl : public CPMUnknown<IDuplicateSpreadSignalData> {
public:
    explicit DuplicateSpreadSignalDataImpl(IPMUnknown* boss) : CPMUnknown<IDuplicateSpreadSignalData>(boss) {}
    const UIDList& GetSourceSpreads() const override { return fSources; }
    const UIDList& GetCopiedSpreads() const override { return fCopies; }
    UIDList fSources, fCopies;
};
CREATE_PMINTERFACE(DuplicateSpreadSignalDataImpl, kDuplicateSpreadSignalDataImpl);

// Calls Respond of every responder whose provider lists the signal (a
// document signal also reaches those that list kDocResponderService), in the
// order their plug-ins defined them.
void CallResponders(ISignalMgr* mgr, bool documentSignal)
{
    const ServiceID signal = mgr->GetServiceID();
    // Chosen first: a responder may load what changes the provider table.
    std::vector<ClassID> wanted;
    for (const host::ServiceProviderClass& c : host::ServiceProviderClasses()) {
        const auto& ids = c.services;
        // One test per class, so a provider that lists both the signal and kDocResponderService is
        // still called once. With documentSignal false, as for duplicated spreads, only the exact
        // signal matches. A class without IID_IRESPONDER is passed over.
        if ((std::find(ids.begin(), ids.end(), signal) != ids.end() ||
             (documentSignal && std::find(ids.begin(), ids.end(), kDocResponderService) != ids.end())) &&
            hostsdk::ClassHasInterface(c.cls, IID_IRESPONDER))
            wanted.push_back(c.cls);
    }
    // Provider and responder are held only for this one turn of the loop, so a responder should
    // not count on its object for state between signals. One that cannot be made is skipped and
    // the others are still called.
    for (ClassID cls : wanted) {
        InterfacePtr<IK2ServiceProvider> provider(
            static_cast<IK2ServiceProvider*>(hostsdk::CreateObject(cls, IID_IK2SERVICEPROVIDER)));
        if (!provider)
            continue;
        InterfacePtr<IResponder> responder(provider, IID_IRESPONDER);
        if (responder)
            responder->Respond(mgr);
    }
}

// Makes the signal manager of `mgrBoss` for the signal, lets `fill` set its
// data (the implementation Impl of `dataIID`) and calls the responders.
template <class Impl, class Fill>
void RaiseSignal(ClassID mgrBoss, PMIID dataIID, ServiceID signal, bool documentSignal, Fill fill)
{
    hostsdk::NoteHostActivity();
    InterfacePtr<ISignalMgr> mgr(static_cast<ISignalMgr*>(hostsdk::CreateObject(mgrBoss, IID_ISIGNALMGR)));
    // The data is an interface of the same object as the manager, which is how a responder reaches
    // it from the manager that Respond hands over. A null manager gives null data, and then no
    // responder is called.
    InterfacePtr<IPMUnknown> data(mgr ? mgr->QueryInterface(dataIID) : nullptr);
    if (!mgr || !data)
        return;
    // Both casts rest on DefineDocumentClasses: each signal boss must bind IID_ISIGNALMGR to
    // kSignalMgrImpl and `dataIID` to the implementation named by Impl. Binding another
    // implementation there means changing the casts here too.
    static_cast<SignalMgrImpl*>(mgr.get())->fService = signal;
    fill(*static_cast<Impl*>(data.get()));
    CallResponders(mgr, documentSignal);
}

// Tells a document signal at once: all responders have run when it returns. The captures by
// reference hold because RaiseSignal calls the fill function before it returns.
void Raise(ServiceID signal, const UIDRef& doc, const IDFile& file)
{
    RaiseSignal<DocumentSignalDataImpl>(kDocumentSignalMgrBoss, IID_IDOCUMENTSIGNALDATA, signal, true,
                                        [&](DocumentSignalDataImpl& data) {
                                            data.fDoc = doc;
                                            data.fFile = file;
                                        });
}

// Read when an after-signal is due, so turning it off does not bring forward signals already
// posted. The after-signals of new and revert go straight to Raise and ignore it.
bool gDeferAfterSignals = false;

// An after-signal of open, save or close: at once, or on the next idle tick
// when deferred. `keep` holds what must live until it has been told (a
// closed document's database).
void RaiseAfter(ServiceID signal, const UIDRef& doc, const IDFile& file, std::shared_ptr<void> keep = nullptr)
{
    if (!gDeferAfterSignals) {
        Raise(signal, doc, file);
        return;
    }
    // Captured by value, since the arguments are gone when the idle tick comes. The copy of `keep`
    // is what holds a closed document's Database until then; for open and save it is null.
    hostsdk::PostIdleWork([signal, doc, file, keep] { Raise(signal, doc, file); });
}

// The document list's subject is the application's.
void TellDocumentList(ClassID change, Database* db)
{
    ISession* session = GetExecutionContextSession();
    if (!session)
        return;
    InterfacePtr<IApplication> app(session->QueryApplication());
    InterfacePtr<ISubject> subject(app, IID_ISUBJECT);
    // Taken from the database and not looked up in the list, because CloseDocument calls this
    // after the entry is gone. Observers therefore see a list that already has the change: one
    // more after an open, one less after a close.
    InterfacePtr<IDocument> doc(db, db->GetRootUID(), IID_IDOCUMENT);
    if (subject)
        subject->Change(change, IID_IDOCUMENTLIST, doc.get());
}

void SetName(Database* db, const PMString& name)
{
    InterfacePtr<IDocument> doc(db, db->GetRootUID(), IID_IDOCUMENT);
    if (doc)
        doc->SetName(name);
}

// A document file's objects, when they make a document (open, revert).
bool ReadContents(const IDFile& file, host::DocumentContents* contents, std::string* why)
{
    // Everything here works on `contents` alone and touches no Database, so a file that fails
    // leaves the open document as it was when RevertDocument calls this.
    if (!host::ReadDocumentFile(file, contents, why))
        return false;
    // Checked ahead of CheckContents, so a file holding some other kind of root is reported as
    // that and not as damaged.
    if (contents->objects.at(contents->root).cls != kDocBoss) {
        Failed(why, file.GetPath() + ": its root object is not a document");
        return false;
    }
    std::string fault;
    if (!host::model::CheckContents(*contents, &fault)) {
        Failed(why, file.GetPath() + " is damaged: " + fault);
        return false;
    }
    return true;
}

// --- Building a new document ---------------------------------------------------------

bool BuildNewDocument(Database* db, const host::NewDocumentOptions& o)
{
    // Fills a database that holds little more than its root: the workspace, text defaults, one
    // layer, one master, then the spreads. A false answer can leave it half built; NewDocument
    // then drops the whole database, so nothing is undone here.
    const UID root = db->GetRootUID();
    const UID workspace = db->NewUID(kDocWorkspaceBoss);
    InterfacePtr<IUIDData> wsRef(db, root, IID_IDOCWORKSPACEREF);
    InterfacePtr<IMasterSpreadList> masters(db, root, IID_IMASTERSPREADLIST);
    InterfacePtr<ISpreadList> spreads(db, root, IID_ISPREADLIST);
    if (workspace == kInvalidUID || !wsRef || !masters || !spreads)
        return false;
    wsRef->Set(UIDRef(db, workspace));
    host::text::AddDocumentTextDefaults(db);
    if (host::model::NewDocumentLayer(db, "Layer 1") == kInvalidUID)
        return false;
    // At least 1, because the loop below subtracts it: with 0 the number of pages left would never
    // fall.
    const int32 perSpread = std::max<int32>(1, o.pagesPerSpread);
    // The master gets a full set of pages and has no master of its own, hence kInvalidUID as the
    // last argument. The spreads below are given this UID as theirs.
    const UID master = host::model::NewSpread(db, kMasterPagesBoss, perSpread, o.pageWidth, o.pageHeight, kInvalidUID);
    InterfacePtr<IMasterSpread> ms(db, master, IID_IMASTERSPREAD);
    if (!ms)
        return false;
    ms->SetName("A-Master");
    ms->SetPrefix("A");
    masters->InsertMasterSpread(master);
    // Five pages at two to a spread run with `left` at 5, 3 and 1 and make spreads of 2, 2 and 1
    // pages. A page count of zero or less still makes one page.
    for (int32 left = std::max<int32>(1, o.pageCount); left > 0; left -= perSpread) {
        const UID spread =
            host::model::NewSpread(db, kSpreadBoss, std::min(left, perSpread), o.pageWidth, o.pageHeight, master);
        if (spread == kInvalidUID)
            return false;
        spreads->InsertSpread(spread);
    }
    return true;
}

// --- Helpers over items -------------------------------------------------------------

template <class T>
InterfacePtr<T> Get(const UIDRef& r, PMIID iid)
{
    // Null when the object does not answer the interface. The readers below test for that and
    // return an empty value, kInvalidUID, 0 or -1 instead of an error.
    return InterfacePtr<T>(r.db, r.uid, iid);
}

// The item below a spread layer that holds `item` (itself at the top).
UID TopLevelItem(const UIDRef& item)
{
    UID uid = item.uid;
    // The limit ends the climb if the parents ever form a ring; after 1000 steps the answer is
    // kInvalidUID, the same as for an object with no spread layer above it.
    for (int guard = 0; guard < 1000; ++guard) {
        auto h = Get<IHierarchy>(UIDRef(item.db, uid), IID_IHIERARCHY);
        if (!h || h->GetParentUID() == kInvalidUID)
            return kInvalidUID;
        // For a frame in a group on a layer, the first step sees the group as parent and climbs;
        // the second sees the spread layer and answers the group.
        if (item.db->GetClass(h->GetParentUID()) == kSpreadLayerBoss)
            return uid;
        uid = h->GetParentUID();
    }
    return kInvalidUID;
}

// Adds each child before what is inside it and goes down only into groups. A layer with a frame
// and then a group of two frames gives frame, group, first member, second member; the content of a
// graphic frame is not listed.
void CollectItems(IDataBase* db, UID parent, std::vector<UID>& out)
{
    auto h = Get<IHierarchy>(UIDRef(db, parent), IID_IHIERARCHY);
    for (int32 i = 0; h && i < h->GetChildCount(); ++i) {
        const UID child = h->GetChildUID(i);
        out.push_back(child);
        if (db->GetClass(child) == kGroupItemBoss)
            CollectItems(db, child, out);
    }
}

// The frame's text content, or kInvalidUID when it holds none or is no frame. IsTextFrame and
// StoryOfFrame both rest on this answer.
UID ColumnOf(const UIDRef& frame)
{
    auto f = Get<IGraphicFrameData>(frame, IID_IGRAPHICFRAMEDATA);
    return f ? f->GetTextContentUID() : kInvalidUID;
}

// --- The application's document list and file handler ---------------------------------

class DocumentListImpl : public CPMUnknown<IDocumentList> {
public:
    explicit DocumentListImpl(IPMUnknown* boss) : CPMUnknown<IDocumentList>(boss) {}
    int32 GetDocCount() const override { return int32(Open().size()); }
    IDocument* GetNthDoc(int32 i) const override
    {
        return i >= 0 && size_t(i) < Open().size() ? Doc(Open()[size_t(i)].get()) : nullptr;
    }
    IDocument* FindDoc(const IDFile& file) const override
    {
        // The cast holds because FindDocumentByFile answers only entries of Open(), and those are
        // Database objects.
        UIDRef r = host::FindDocumentByFile(file);
        return r.db ? Doc(static_cast<Database*>(r.db)) : nullptr;
    }

private:
    static IDocument* Doc(Database* db)
    {
        // The database keeps the object; the list hands out a plain pointer.
        InterfacePtr<IDocument> d(db, db->GetRootUID(), IID_IDOCUMENT);
        return d.get();
    }
};
CREATE_PMINTERFACE(DocumentListImpl, kDocumentListImpl);

// Puts a failure into the global error code as well, for callers that look there. Success leaves
// that code alone, so an error set earlier is not cleared.
ErrorCode Report(ErrorCode err)
{
    if (err != kSuccess)
        ErrorUtils::PMSetGlobalErrorCode(err);
    return err;
}

// Passes each call on to the host function of the same purpose. The uint32 arguments are ignored
// and no `why` is passed, so a caller here learns the error code but not the reason text.
class DocFileHandlerImpl : public CPMUnknown<IDocFileHandler> {
public:
    explicit DocFileHandlerImpl(IPMUnknown* boss) : CPMUnknown<IDocFileHandler>(boss) {}
    ErrorCode NewDocument(UIDRef* doc) override { return Report(host::NewDocument(doc)); }
    ErrorCode OpenDocument(const IDFile& file, UIDRef* doc) override { return Report(host::OpenDocument(file, doc)); }
    // The same condition SaveDocument checks: open and with a file of its own. An untitled
    // document answers false until SaveDocumentAs has given it one; whether it is modified plays
    // no part.
    bool16 CanSave(const UIDRef& doc) const override { return Find(doc) && Find(doc)->GetSysFile(); }
    ErrorCode Save(const UIDRef& doc, uint32) override { return Report(host::SaveDocument(doc)); }
    ErrorCode SaveAs(const UIDRef& doc, const IDFile& file, uint32) override
    {
        return Report(host::SaveDocumentAs(doc, file));
    }
    ErrorCode SaveACopy(const UIDRef& doc, const IDFile& file, uint32) override
    {
        return Report(host::SaveACopy(doc, file));
    }
    // Reverting needs what saving needs, a file of the document's own, so the two share one test.
    bool16 CanRevert(const UIDRef& doc) const override { return CanSave(doc); }
    ErrorCode Revert(const UIDRef& doc, uint32) override { return Report(host::RevertDocument(doc)); }
    ErrorCode Close(const UIDRef& doc, uint32) override { return Report(host::CloseDocument(doc)); }
};
CREATE_PMINTERFACE(DocFileHandlerImpl, kDocFileHandlerImpl);

}  // namespace

namespace host {

// Goes to providers that list this very service and not to those that list only
// kDocResponderService. It is told at once, whatever the deferral setting.
void RaiseSpreadsDuplicated(const UIDList& sources, const UIDList& copies)
{
    RaiseSignal<DuplicateSpreadSignalDataImpl>(kSpreadSignalMgrBoss, IID_IDUPLICATESPREADSIGNALDATA,
                                               kDuplicateSpreadSignalResponderService, false,
                                               [&](DuplicateSpreadSignalDataImpl& data) {
                                                   data.fSources = sources;
                                                   data.fCopies = copies;
                                               });
}

void DefineDocumentClasses()
{
    // The two signal bosses share one manager implementation and differ only in the data interface
    // beside it, which RaiseSignal is told by its `dataIID`.
    hostsdk::DefineClass({kDocumentSignalMgrBoss,
                          kInvalidClass,
                          {{IID_ISIGNALMGR, kSignalMgrImpl}, {IID_IDOCUMENTSIGNALDATA, kDocumentSignalDataImpl}}});
    hostsdk::DefineClass({kSpreadSignalMgrBoss,
                          kInvalidClass,
                          {{IID_ISIGNALMGR, kSignalMgrImpl},
                           {IID_IDUPLICATESPREADSIGNALDATA, kDuplicateSpreadSignalDataImpl}}});
    // The subject belongs on this boss because TellDocumentList asks the application for it;
    // without it, list changes would be told to nobody.
    hostsdk::DefineClass({kApplicationBoss,
                          kInvalidClass,
                          {{IID_IDOCUMENTLIST, kDocumentListImpl},
                           {IID_IDOCFILEHANDLER, kDocFileHandlerImpl},
                           {IID_ISUBJECT, kSubjectImpl}},
                          true});
}

// --- Life cycle -------------------------------------------------------------------

ErrorCode NewDocument(UIDRef* out, const NewDocumentOptions& options, std::string* why)
{
    // Cleared first, so that on every failure below the caller holds an empty reference and not an
    // old one.
    if (out)
        *out = UIDRef();
    if (!hostsdk::ClassIsDefined(kDocBoss))
        return Failed(why, "the host is not started");
    Raise(kBeforeNewDocSignalResponderService, UIDRef(), IDFile());
    auto db = std::make_unique<Database>(kDocBoss);
    // Journaling stays off through building and SetUpNewDocument, so the starting objects are not
    // recorded as changes, and it is on again before a responder sees the document.
    db->SetJournaling(false);
    const bool built = BuildNewDocument(db.get(), options);
    if (built)
        SetUpNewDocument(db.get(), options);
    db->SetJournaling(true);
    if (!built)
        return Failed(why, "cannot make the document's objects");
    // Making the objects is not an edit by the user, so the flag is reset before the document is
    // shown to anyone.
    db->SetModified(false);
    PMString name("Untitled-");
    name.AppendNumber(++gUntitled);
    SetName(db.get(), name);
    // With a temporary folder of /tmp the first document gets /tmp/Untitled-1.vdoc. This is not
    // the document's own file: GetSysFile stays empty, so SaveDocument still refuses until a save
    // under a name.
    if (!HostFolders::Temp().empty())
        db->SetSecondFile(IDFile(HostFolders::Temp() + "/" + name.GetUTF8String() + ".vdoc"));
    Database* raw = db.get();
    // The document is not in Open() yet, so Find does not know it: a responder here can read it
    // through its interfaces, but functions that ask Find first, such as AddPage, do nothing.
    // `raw` was taken before the move below empties `db`.
    Raise(kDuringNewDocSignalResponderService, RefOf(raw), IDFile());
    Open().push_back(std::move(db));
    TellDocumentList(kDocumentAddedChange, raw);
    Raise(kAfterNewDocSignalResponderService, RefOf(raw), IDFile());
    if (out)
        *out = RefOf(raw);
    return kSuccess;
}

ErrorCode OpenDocument(const IDFile& file, UIDRef* out, std::string* why)
{
    if (out)
        *out = UIDRef();
    if (!hostsdk::ClassIsDefined(kDocBoss))
        return Failed(why, "the host is not started");
    if (file.IsEmpty())
        return Failed(why, "no file to open");
    // Opening the same file twice answers the document already open, with success, no signals and
    // no second read, so its unsaved changes stay.
    const UIDRef already = FindDocumentByFile(file);
    if (already.db) {
        if (out)
            *out = already;
        return kSuccess;
    }
    Raise(kBeforeOpenDocSignalResponderService, UIDRef(), file);
    DocumentContents contents;
    if (!ReadContents(file, &contents, why))
        return kFailure;
    // Made without a root class, because ReplaceContents brings the root and all other objects
    // from the file.
    auto db = std::make_unique<Database>();
    db->ReplaceContents(contents.objects, contents.root, contents.nextUID);
    db->SetSysFile(file);
    db->SetModified(false);
    // Tries out the document object before the list or a responder learns of it. On failure the
    // unique_ptr drops the database and the list is unchanged.
    if (!InterfacePtr<IDocument>(db.get(), contents.root, IID_IDOCUMENT))
        return Failed(why, file.GetPath() + ": the document object cannot be made");
    // The name comes from the file's name, so a file renamed on disk opens under its new name.
    SetName(db.get(), file.GetFileName());
    Database* raw = db.get();
    Raise(kDuringOpenDocSignalResponderService, RefOf(raw), file);
    Open().push_back(std::move(db));
    TellDocumentList(kDocumentAddedChange, raw);
    // May be told only on a later idle tick, so the caller can have its reference before the
    // after-open responders have run.
    RaiseAfter(kAfterOpenDocSignalResponderService, RefOf(raw), file);
    if (out)
        *out = RefOf(raw);
    return kSuccess;
}

ErrorCode SaveDocument(const UIDRef& doc, std::string* why)
{
    Database* db = Find(doc);
    if (!db)
        return Failed(why, "not an open document");
    if (!db->GetSysFile())
        return Failed(why, "the document has no file yet: save it under a name");
    // A copy, because responders run before it is used and the database's own value could change
    // under a reference.
    const IDFile file = *db->GetSysFile();
    Raise(kBeforeSaveDocSignalResponderService, doc, file);
    // On failure the modified flag is left as it was, so the document still counts as unsaved.
    if (!WriteDocumentFile(*db, file, why))
        return kFailure;
    db->SetModified(false);
    RaiseAfter(kAfterSaveDocSignalResponderService, doc, file);
    return kSuccess;
}

ErrorCode SaveDocumentAs(const UIDRef& doc, const IDFile& file, std::string* why)
{
    Database* db = Find(doc);
    if (!db)
        return Failed(why, "not an open document");
    if (file.IsEmpty())
        return Failed(why, "no file to save to");
    Raise(kBeforeSaveAsDocSignalResponderService, doc, file);
    // Written before anything on the document changes: if it fails, the document keeps its old
    // file, name and modified flag.
    if (!WriteDocumentFile(*db, file, why))
        return kFailure;
    db->SetSysFile(file);
    // Its own file now keeps it: the second reference was for a document without one.
    db->SetSecondFile(IDFile());
    db->SetModified(false);
    SetName(db, file.GetFileName());
    RaiseAfter(kAfterSaveAsDocSignalResponderService, doc, file);
    return kSuccess;
}

ErrorCode SaveACopy(const UIDRef& doc, const IDFile& file, std::string* why)
{
    Database* db = Find(doc);
    if (!db)
        return Failed(why, "not an open document");
    if (file.IsEmpty())
        return Failed(why, "no file to save to");
    Raise(kBeforeSaveACopyDocSignalResponderService, doc, file);
    if (!WriteDocumentFile(*db, file, why))
        return kFailure;
    // The document's file, name and modified flag are left alone: a copy elsewhere does not make
    // the document itself saved.
    RaiseAfter(kAfterSaveACopyDocSignalResponderService, doc, file);
    return kSuccess;
}

ErrorCode RevertDocument(const UIDRef& doc, std::string* why)
{
    Database* db = Find(doc);
    if (!db)
        return Failed(why, "not an open document");
    if (!db->GetSysFile())
        return Failed(why, "the document has no file to revert to");
    const IDFile file = *db->GetSysFile();
    Raise(kBeforeRevertDocSignalResponderService, doc, file);
    DocumentContents contents;
    if (!ReadContents(file, &contents, why))
        return kFailure;
    // Open references carry the root's UID and Find compares it, so contents with another root
    // would turn every reference callers hold into one that is not open.
    if (contents.root != db->GetRootUID())
        return Failed(why, file.GetPath() + ": no longer this document's file");
    // Unlike in new and open, this comes before the new contents are in place: responders still
    // see the state about to be replaced.
    Raise(kDuringRevertDocSignalResponderService, doc, file);
    // Notes of an open sequence would put back states the file has replaced.
    Journal::Forget(db);
    // The same Database object is refilled, so its place in the list, the front document and
    // callers' references stay good.
    db->ReplaceContents(contents.objects, contents.root, contents.nextUID);
    // The recorded steps belong to the objects just replaced and could not be undone against the
    // new ones.
    db->ClearHistory();
    db->SetModified(false);
    Raise(kAfterRevertDocSignalResponderService, doc, file);
    return kSuccess;
}

// Closes without looking at unsaved changes; a caller that wants to ask about them must use
// DocumentIsModified first.
ErrorCode CloseDocument(const UIDRef& doc, std::string* why)
{
    Database* db = Find(doc);
    if (!db)
        return Failed(why, "not an open document");
    const IDFile file = db->GetSysFile() ? *db->GetSysFile() : IDFile();
    Raise(kBeforeCloseDocSignalResponderService, doc, file);
    // No other document moves up: FrontDocument answers an empty reference until SetFrontDocument
    // is called again.
    if (gFront == db)
        gFront = nullptr;
    auto& docs = Open();
    // Searched for only after the before-close responders have run, since one that opens a
    // document can make the vector move and an earlier iterator would no longer hold.
    auto it = std::find_if(docs.begin(), docs.end(), [&](const auto& d) { return d.get() == db; });
    // Ownership leaves the list first, so the erase below removes an empty slot and not the
    // database. It is shared because a deferred after-close signal has to hold it beyond this
    // function.
    std::shared_ptr<Database> closing(it->release());
    docs.erase(it);
    TellDocumentList(kDocumentRemovedChange, db);
    RaiseAfter(kAfterCloseDocSignalResponderService, doc, file, closing);
    gfx::ReleasePlacedFiles();   // no decoded picture or open file outlives its document
    return kSuccess;   // `closing` goes here, or after its deferred signal
}

void SetAfterSignalsDeferred(bool deferred) { gDeferAfterSignals = deferred; }
bool AfterSignalsDeferred() { return gDeferAfterSignals; }

ErrorCode SetDocumentSecondFile(const UIDRef& doc, const IDFile& file)
{
    Database* db = Find(doc);
    if (!db)
        return kFailure;
    db->SetSecondFile(file);
    return kSuccess;
}

void CloseAllDocuments()
{
    // Takes the newest first and asks Open() afresh each time, because every close shortens the
    // vector. Each document gets its full set of close signals; deferred ones still wait for an
    // idle tick.
    while (!Open().empty())
        CloseDocument(RefOf(Open().back().get()));
}

// --- Open documents ---------------------------------------------------------------

std::vector<UIDRef> OpenDocuments()
{
    // A copy of the references, so a caller can close documents while going through it.
    std::vector<UIDRef> out;
    for (auto& d : Open())
        out.push_back(RefOf(d.get()));
    return out;
}

bool IsOpenDocument(const UIDRef& doc) { return Find(doc) != nullptr; }

// A reference that is not an open document clears the front document, because Find answers null.
void SetFrontDocument(const UIDRef& doc) { gFront = Find(doc); }
UIDRef FrontDocument() { return gFront ? RefOf(gFront) : UIDRef(); }

// Two files of the same name from different folders can be open together; the one opened first is
// answered.
UIDRef FindDocumentByName(const PMString& name)
{
    for (auto& d : Open())
        if (DocumentName(RefOf(d.get())) == name)
            return RefOf(d.get());
    return UIDRef();
}

UIDRef FindDocumentByFile(const IDFile& file)
{
    if (file.IsEmpty())
        return UIDRef();
    // Documents without a file of their own never match, and the second file is not considered.
    for (auto& d : Open())
        if (d->GetSysFile() && FileUtils::IsSameFile(*d->GetSysFile(), file))
            return RefOf(d.get());
    return UIDRef();
}

// The caller owns a reference on the result and must release it, as DocumentName does by giving it
// to an InterfacePtr. Find comes first, so a closed document is answered with null and its
// database is not touched.
IDocument* QueryDocument(const UIDRef& doc)
{
    return Find(doc) ? static_cast<IDocument*>(hostsdk::InstantiateUID(doc.db, doc.uid, IID_IDOCUMENT)) : nullptr;
}

PMString DocumentName(const UIDRef& doc)
{
    InterfacePtr<IDocument> d(QueryDocument(doc));
    return d ? d->GetName() : PMString();
}

// Empty both for a document that is not open and for one never saved, so an empty answer alone
// does not tell the two apart.
IDFile DocumentFile(const UIDRef& doc)
{
    Database* db = Find(doc);
    return db && db->GetSysFile() ? *db->GetSysFile() : IDFile();
}

bool DocumentIsModified(const UIDRef& doc)
{
    Database* db = Find(doc);
    return db && db->IsModified();
}

// --- Pages and spreads --------------------------------------------------------------

int32 PageCount(const UIDRef& doc)
{
    // This and the other readers below go to the database without asking Find. They therefore work
    // on a document not yet in the list, but `doc.db` must still be alive.
    auto pl = Get<IPageList>(doc, IID_IPAGELIST);
    return pl ? pl->GetPageCount() : 0;
}

UID PageUID(const UIDRef& doc, int32 index)
{
    auto pl = Get<IPageList>(doc, IID_IPAGELIST);
    return pl ? pl->GetNthPageUID(index) : kInvalidUID;
}

int32 PageIndex(const UIDRef& doc, UID page)
{
    auto pl = Get<IPageList>(doc, IID_IPAGELIST);
    return pl ? pl->GetPageIndex(page) : -1;
}

PMString PageName(const UIDRef& doc, UID page)
{
    PMString name;
    if (auto pl = Get<IPageList>(doc, IID_IPAGELIST))
        pl->GetPageString(page, &name);
    return name;
}

std::vector<UID> Spreads(const UIDRef& doc)
{
    std::vector<UID> out;
    if (auto sl = Get<ISpreadList>(doc, IID_ISPREADLIST))
        for (int32 i = 0; i < sl->GetSpreadCount(); ++i)
            out.push_back(sl->GetNthSpreadUID(i));
    return out;
}

std::vector<UID> MasterSpreads(const UIDRef& doc)
{
    std::vector<UID> out;
    if (auto ml = Get<IMasterSpreadList>(doc, IID_IMASTERSPREADLIST))
        for (int32 i = 0; i < ml->GetMasterSpreadCount(); ++i)
            out.push_back(ml->GetNthMasterSpreadUID(i));
    return out;
}

// Only a listed document is changed. The UID starts as kInvalidUID, which is what the caller gets
// if the command sets none.
UID AddPage(const UIDRef& doc)
{
    UID page = kInvalidUID;
    if (Find(doc))
        cmds::NewPage(doc.db, &page);
    return page;
}

PMRect PageBounds(const UIDRef& doc, UID page)
{
    auto g = Get<IGeometry>(UIDRef(doc.db, page), IID_IGEOMETRY);
    return g ? g->GetBounds() : PMRect();
}

// --- Page items ---------------------------------------------------------------------

std::vector<UID> ItemsOnPage(const UIDRef& doc, UID page)
{
    std::vector<UID> out;
    auto h = Get<IHierarchy>(UIDRef(doc.db, page), IID_IHIERARCHY);
    if (!h)
        return out;
    auto spread = Get<ISpread>(UIDRef(doc.db, h->GetSpreadUID()), IID_ISPREAD);
    if (!spread)
        return out;
    UIDList items(doc.db);
    // The index is the page's place within its spread, not in the document as PageIndex gives it.
    spread->GetItemsOnPage(spread->GetPageIndex(page), &items);
    out.assign(items.begin(), items.end());
    return out;
}

std::vector<UID> AllPageItems(const UIDRef& doc, bool includeMasters)
{
    std::vector<UID> out;
    std::vector<UID> spreads = Spreads(doc);
    if (includeMasters) {
        std::vector<UID> masters = MasterSpreads(doc);
        // Masters go after the ordinary spreads, so their items come last in the result.
        spreads.insert(spreads.end(), masters.begin(), masters.end());
    }
    for (UID s : spreads) {
        auto h = Get<IHierarchy>(UIDRef(doc.db, s), IID_IHIERARCHY);
        // Starts at 1, so the first child of a spread is not searched; items are collected from
        // the second child on. A spread without a hierarchy adds nothing.
        for (int32 i = 1; h && i < h->GetChildCount(); ++i)
            CollectItems(doc.db, h->GetChildUID(i), out);
    }
    return out;
}

ClassID ItemClass(const UIDRef& item) { return item.db ? item.db->GetClass(item.uid) : kInvalidClass; }

bool IsTextFrame(const UIDRef& item) { return ColumnOf(item) != kInvalidUID; }

// The frame must say it is graphic and also not say it is text, so no frame counts here while it
// reports itself as a text frame.
bool IsGraphicFrame(const UIDRef& item)
{
    auto f = Get<IGraphicFrameData>(item, IID_IGRAPHICFRAMEDATA);
    return f && f->IsGraphicFrame() && !f->IsTextFrame();
}

bool IsGroup(const UIDRef& item) { return ItemClass(item) == kGroupItemBoss; }

PMRect ItemBounds(const UIDRef& item)
{
    auto g = Get<IGeometry>(item, IID_IGEOMETRY);
    return g ? g->GetBounds() : PMRect();
}

UID ItemParent(const UIDRef& item)
{
    auto h = Get<IHierarchy>(item, IID_IHIERARCHY);
    return h ? h->GetParentUID() : kInvalidUID;
}

UID PageOfItem(const UIDRef& item)
{
    const UID top = TopLevelItem(item);
    auto h = Get<IHierarchy>(UIDRef(item.db, top), IID_IHIERARCHY);
    if (!h)
        return kInvalidUID;
    auto spread = Get<ISpread>(UIDRef(item.db, h->GetSpreadUID()), IID_ISPREAD);
    // Judged by the bounds of the outermost item, so a member of a group belongs to the page of
    // the whole group even where the member itself lies over another.
    return spread ? spread->GetOwnerPageUID(ItemBounds(UIDRef(item.db, top))) : kInvalidUID;
}

// The frame goes on the first content layer of the page. The link path is empty because only
// graphic frames take one; CreateGraphicFrame passes empty text for the matching reason.
UID CreateTextFrame(const UIDRef& doc, UID page, const PMRect& bounds, const std::u16string& text)
{
    UID frame = kInvalidUID;
    if (Find(doc))
        cmds::NewFrame(doc.db, model::FirstContentLayerOfPage(doc.db, page), bounds, model::FrameKind::Text, text, "",
                       &frame);
    return frame;
}

UID CreateGraphicFrame(const UIDRef& doc, UID page, const PMRect& bounds, const std::string& linkPath)
{
    UID frame = kInvalidUID;
    if (Find(doc))
        cmds::NewFrame(doc.db, model::FirstContentLayerOfPage(doc.db, page), bounds, model::FrameKind::Graphic, u"",
                       linkPath, &frame);
    return frame;
}

UID GroupItems(const UIDRef& doc, const std::vector<UID>& items, ClassID cls)
{
    UID group = kInvalidUID;
    if (!Find(doc))
        return group;
    // The list is tied to one database, so the UIDs must all be of this document; they keep the
    // caller's order.
    UIDList list(doc.db);
    for (UID uid : items)
        list.Append(uid);
    cmds::GroupItems(list, &group, cls);
    return group;
}

ErrorCode DeleteItem(const UIDRef& item)
{
    if (!item.db)
        return kFailure;
    return cmds::DeleteItems(UIDList(item));
}

// Goes from frame to column to story. A frame without text breaks off at the column and gives
// kInvalidUID, which makes FrameText empty and SetFrameText fail.
UID StoryOfFrame(const UIDRef& frame)
{
    auto c = Get<ITextFrameColumn>(UIDRef(frame.db, ColumnOf(frame)), IID_ITEXTFRAMECOLUMN);
    return c ? c->GetStoryUID() : kInvalidUID;
}

std::u16string FrameText(const UIDRef& frame)
{
    auto m = Get<ITextModel>(UIDRef(frame.db, StoryOfFrame(frame)), IID_ITEXTMODEL);
    // The last character of the story is left out: with a TotalLength of 6 the answer is the first
    // 5. This is the text of the whole story, not just the part that shows in this frame.
    return m ? m->GetText(0, m->TotalLength() - 1) : std::u16string();
}

ErrorCode SetFrameText(const UIDRef& frame, const std::u16string& text)
{
    const UID story = StoryOfFrame(frame);
    auto m = Get<ITextModel>(UIDRef(frame.db, story), IID_ITEXTMODEL);
    if (!m)
        return kFailure;
    // Replaces the same range FrameText reads, so the story's last character stays in place and
    // what is set here reads back the same way.
    return cmds::ReplaceText(frame.db, story, 0, m->TotalLength() - 1, text);
}

std::string FrameLinkPath(const UIDRef& frame)
{
    auto f = Get<IGraphicFrameData>(frame, IID_IGRAPHICFRAMEDATA);
    if (!f)
        return {};
    // The link data sits on the frame's content and not on the frame itself. An empty string means
    // no frame, no content or no link.
    auto l = Get<ILinkData>(UIDRef(frame.db, f->GetContentUID()), IID_ILINKDATA);
    return l ? l->GetPath() : std::string();
}

ErrorCode SetFrameLinkPath(const UIDRef& frame, const std::string& path)
{
    // Takes the frame's own UID, whereas FrameLinkPath looks up the content first; callers pass
    // the frame to both.
    return frame.db ? cmds::SetLinkPath(frame.db, frame.uid, path) : kFailure;
}

}  // namespace host
