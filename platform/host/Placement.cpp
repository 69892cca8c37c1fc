// Placing files: the import command (file -> placed graphic in the place
// gun, or what a plug-in's place provider makes of it), the place-into-frame
// command, clearing the place gun, the set-lock command, the URI form of
// files, and the SDK's sample helpers SDKLayoutHelper and SnpGraphicHelper.
#include "Documents.h"
#include "GraphicsModel.h"
#include "HostCommands.h"
#include "ModelSupport.h"
#include "PlacedFileCache.h"
#include "PlacementSupport.h"

#include <cstdio>
#include <vector>

#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IGraphicFrameData.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IImportFileCmdData.h"
#include "platform/sdk/ILayerList.h"
#include "platform/sdk/ILinkData.h"
#include "platform/sdk/IPlacedVectorItem.h"
#include "platform/sdk/ILockPosition.h"
#include "platform/sdk/IPDFPlacePrefs.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/IDocumentInfo.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IK2ServiceRegistry.h"
#include "platform/sdk/IPMStream.h"
#include "platform/sdk/IPlaceGun.h"
#include "platform/sdk/IPlaceImportProvider.h"
#include "platform/sdk/StreamUtil.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/ITransform.h"
#include "platform/sdk/IUIDData.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/SDKLayoutHelper.h"
#include "platform/sdk/SnpGraphicHelper.h"
#include "platform/sdk/TransformUtils.h"
#include "platform/sdk/URI.h"

namespace {

using namespace host;
using place::Announce;
using place::Fail;

// The defaults hold when there are no preferences to read. The page counts from 1, as
// ReadPlacedFile expects.
struct PDFPrefs {
    int32 page = 1;
    int32 crop = kPDFCropCrop;
    bool transparent = true;
};

// Takes the values in force at this moment; changing the preferences later does not touch a
// graphic already imported, which carries its own PlacedFileInfo.
PDFPrefs CurrentPDFPrefs()
{
    PDFPrefs p;
    ISession* session = GetExecutionContextSession();
    InterfacePtr<IWorkspace> ws(session ? session->QueryWorkspace() : nullptr);
    InterfacePtr<IPDFPlacePrefs> prefs(ws, IID_IPDFPLACEPREFS);
    if (prefs) {
        p.page = prefs->GetPageNumber();
        p.crop = prefs->GetCrop();
        p.transparent = prefs->GetTransparentBackground() != 0;
    }
    return p;
}

// --- The import ----------------------------------------------------------------------

// The first plug-in provider that fully imports the file, by its type or
// extension, else by its bytes; null when none does.
InterfacePtr<IPlaceImportProvider> PlaceProviderFor(const IDFile& file)
{
    ISession* session = GetExecutionContextSession();
    InterfacePtr<IK2ServiceRegistry> registry(session, IID_IK2SERVICEREGISTRY);
    // A file no provider took is not asked about again while it stays as it
    // is: its type and bytes are read once a job, not once a record.
    if (!registry || gfx::NoPlaceProviderFor(file.GetPath()))
        return InterfacePtr<IPlaceImportProvider>();
    uint32 macType = 0;
    FileTypeUtils::GetMacTypeAndCreator(file, &macType, nullptr);
    // What follows the last dot, in the case it was written: "scan.v2.TIFF" gives "TIFF". A name
    // without a dot gives an empty extension.
    const std::string name = FileUtils::GetFileName(file).GetUTF8String();
    const size_t dot = name.rfind('.');
    PMString extension(dot == std::string::npos ? "" : name.substr(dot + 1).c_str());
    extension.SetTranslatable(false);
    // Each provider is asked for once: asking the registry costs more than the answer.
    std::vector<InterfacePtr<IPlaceImportProvider>> providers;
    const int32 count = registry->GetServiceProviderCount(kImportProviderService);
    for (int32 i = 0; i < count; ++i) {
        InterfacePtr<IK2ServiceProvider> sp(registry->QueryNthServiceProvider(kImportProviderService, i));
        if (InterfacePtr<IPlaceImportProvider> p{sp, IID_IPLACEIMPORTPROVIDER})
            providers.push_back(std::move(p));
    }
    // The bytes the host reads the file from afterwards: one read for both.
    gfx::FileBytes bytes;
    // All providers are asked by type before any is asked by content. A provider late in the list
    // that knows the type therefore wins over an earlier one that would only recognise the bytes.
    // Within a pass the registry's order decides.
    for (int pass = 0; pass < 2; ++pass)
        for (InterfacePtr<IPlaceImportProvider>& p : providers) {
            IPlaceImportProvider::ImportAbility ability = IPlaceImportProvider::kCannotImport;
            if (pass == 0) {
                ability = p->CanImportThisType(macType, extension);
            } else {
                // Read only when the second pass needs them, then kept for the remaining
                // providers. Each provider gets a stream of its own, so what one has read does not
                // move the next one's position. The streams are made over this memory, which
                // `bytes` keeps alive meanwhile.
                if (!bytes)
                    bytes = gfx::PlacedFileBytes(file.GetPath());
                InterfacePtr<IPMStream> stream(bytes ? StreamUtil::CreatePointerStreamRead(bytes->data(), bytes->size())
                                                     : nullptr);
                if (stream)
                    ability = p->CanImportThisStream(stream);
            }
            // Any lesser ability counts as a no, and the search goes on.
            if (ability == IPlaceImportProvider::kFullImport)
                return std::move(p);
        }
    // Reached only after every provider has refused the file both ways, so the remembered "no"
    // covers type and content alike.
    gfx::RememberNoPlaceProvider(file.GetPath());
    return InterfacePtr<IPlaceImportProvider>();
}

// The arguments of ImportFileCmd, filled by Set before the command is processed. Until then the
// database is null, which the command refuses.
class ImportFileCmdData : public CPMUnknown<IImportFileCmdData> {
public:
    explicit ImportFileCmdData(IPMUnknown* boss) : CPMUnknown<IImportFileCmdData>(boss) {}
    void Set(IDataBase* db, const URI& uri, uint32 uiFlags, bool16 retainFormat, bool16 convertQuotes,
             bool16 useClippingPath, int32) override
    {
        fDB = db;
        fURI = uri;
        fUIFlags = uiFlags;
        fRetain = retainFormat;
        fQuotes = convertQuotes;
        fClip = useClippingPath;
    }
    IDataBase* GetDataBase() const override { return fDB; }
    const URI& GetURI() const override { return fURI; }
    uint32 GetUIFlags() const override { return fUIFlags; }
    bool16 GetRetainFormat() const override { return fRetain; }
    bool16 GetConvertQuotes() const override { return fQuotes; }
    bool16 GetUseClippingPath() const override { return fClip; }

private:
    IDataBase* fDB = nullptr;
    URI fURI;
    uint32 fUIFlags = 0;
    bool16 fRetain = 0, fQuotes = 0, fClip = 0;
};
// Ties the class to the id under which DefinePlacementClasses lists it. The other uses of this
// macro below do the same.
CREATE_PMINTERFACE(ImportFileCmdData, kImportFileCmdDataImpl);

// Loads the place gun with one new item. A plug-in's provider has first claim on the file; only
// when none takes it does the host read the file and build the item itself. Either way the item
// ends up in fItemList, and IBoolData says whether it is a frame of its own. PlaceFileInFrame
// passes both on to PlaceIntoFrameCmd.
class ImportFileCmd : public Command {
public:
    explicit ImportFileCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        InterfacePtr<IImportFileCmdData> data(this, IID_IIMPORTFILECMDDATA);
        IDataBase* db = data ? data->GetDataBase() : nullptr;
        IDFile file;
        // Only file URIs with an absolute path pass; see URIToFile.
        if (!db || !URIUtils::URIToFile(data->GetURI(), &file))
            return Fail(kImportFailedError);
        // Kept for DoNotify, which has no other way to reach the document.
        fDB = db;
        InterfacePtr<IPlaceGun> gun(db, db->GetRootUID(), IID_IPLACEGUN);
        if (!gun)
            return Fail(kImportFailedError);
        if (InterfacePtr<IPlaceImportProvider> provider = PlaceProviderFor(file)) {
            UIDRef made;
            const ErrorCode err = provider->ImportThis(db, file, data->GetUIFlags(), &made);
            // A provider that reports success must also have made an item in this very database.
            // If it has not, its success is turned into an import error, so that the gun never
            // holds a foreign or invalid UID.
            if (err != kSuccess || made.db != db || made.uid == kInvalidUID)
                return Fail(err != kSuccess ? err : kImportFailedError);
            gun->Load(made.uid);
            fItemList = UIDList(made);
            if (InterfacePtr<IBoolData> result{this, IID_IBOOLDATA})
                result->Set(0);   // placed as it is, frame or not
            // The host's own reading below is skipped altogether once a provider has the file.
            return;
        }
        const PDFPrefs prefs = CurrentPDFPrefs();
        gfx::PlacedFileInfo info;
        std::string why;
        // Done before any item is created, so an unreadable file adds nothing to the document. The
        // PDF settings go along for every kind, but only the PDF reader looks at them.
        if (!gfx::ReadPlacedFile(file.GetPath(), prefs.page, prefs.crop, prefs.transparent, &info, &why))
            return Fail(kImportFailedError);
        const ClassID cls = gfx::ClassForKind(info.kind);
        // The kind found in the file's bytes chooses the class of the new item.
        const UID item = cls == kInvalidClass ? kInvalidUID : db->NewUID(cls);
        InterfacePtr<IPlacedContent> content(db, item, IID_IPLACEDCONTENT);
        InterfacePtr<ILinkData> link(db, item, IID_ILINKDATA);
        InterfacePtr<IGeometry> geo(db, item, IID_IGEOMETRY);
        if (!content || !link || !geo)
            return Fail(kImportFailedError);
        // The content, the link's path and the bounds describe the same file and must be set
        // together. The bounds are in points and come from the same `info`, so they agree with
        // what the content reports.
        content->SetInfo(info);
        link->SetPath(file.GetPath());
        geo->SetBounds(info.innerBounds);
        // Optional: an item class without import settings is still placed.
        if (InterfacePtr<IImportSettings> s{db, item, IID_IIMPORTSETTINGS})
            s->Set(data->GetRetainFormat(), data->GetConvertQuotes());
        // PlaceIntoFrameCmd accepts only an item that the gun holds, so the load is part of the
        // result and not just a matter for the user interface.
        gun->Load(item);
        fItemList = UIDList(UIDRef(db, item));
        if (InterfacePtr<IBoolData> result{this, IID_IBOOLDATA})
            result->Set(0);   // a bare graphic, not a frame of its own
    }
    // Announced as a loading of the place gun, on the root's gun interface, since that is the
    // object this command has changed.
    void DoNotify() override { Announce(fDB, fDB->GetRootUID(), kLoadPlaceGunCmdBoss, IID_IPLACEGUN, this); }
    PMString* CreateName() override { return new PMString("Place"); }

private:
    IDataBase* fDB = nullptr;
};
CREATE_PMINTERFACE(ImportFileCmd, kImportFileCmdImpl);

// --- Into a frame ----------------------------------------------------------------------

class PlaceIntoFrameCmdData : public CPMUnknown<IPlaceIntoFrameCmdData> {
public:
    explicit PlaceIntoFrameCmdData(IPMUnknown* boss) : CPMUnknown<IPlaceIntoFrameCmdData>(boss) {}
    void Set(IDataBase* db, UID frame, UID item, bool16 itemIsFrame) override
    {
        fDB = db;
        fFrame = frame;
        fItem = item;
        fItemIsFrame = itemIsFrame;
    }
    // Public, because PlaceIntoFrameCmd reads the fields directly instead of through the
    // interface.
    IDataBase* fDB = nullptr;
    UID fFrame = kInvalidUID, fItem = kInvalidUID;
    bool16 fItemIsFrame = 0;
};
CREATE_PMINTERFACE(PlaceIntoFrameCmdData, kPlaceIntoFrameCmdDataImpl);

// Moves an item from the place gun into a frame. It takes the item off the gun, unwraps it if it
// is a frame itself, detaches it from an earlier parent, adds it to the target and sets its
// position. The target must be a graphic frame that is laid out and not locked.
class PlaceIntoFrameCmd : public Command {
public:
    explicit PlaceIntoFrameCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        InterfacePtr<IPlaceIntoFrameCmdData> d0(this, IID_IPLACEINTOFRAMECMDDATA);
        // This cast holds because DefinePlacementClasses gives the command's class
        // PlaceIntoFrameCmdData for this interface. Another implementation there would need a
        // change here too.
        auto* d = static_cast<PlaceIntoFrameCmdData*>(d0.get());
        IDataBase* db = d ? d->fDB : nullptr;
        if (!db)
            return Fail();
        fDB = db;
        InterfacePtr<IPlaceGun> gun(db, db->GetRootUID(), IID_IPLACEGUN);
        InterfacePtr<IHierarchy> frame(db, d->fFrame, IID_IHIERARCHY);
        InterfacePtr<IGeometry> frameGeo(db, d->fFrame, IID_IGEOMETRY);
        // A frame anchored in text takes a file as a frame on a spread does.
        if (!gun || !frame || !frameGeo || !place::IsGraphicFrameItem(db, d->fFrame) ||
            !place::IsLaidOut(db, d->fFrame) || place::IsLocked(db, d->fFrame))
            return Fail();
        // An item that is not on the gun is refused, so this command cannot be used to move
        // something already placed elsewhere.
        bool held = false;
        for (int32 i = 0; i < gun->GetItemCount(); ++i)
            held = held || gun->GetNthItemUID(i) == d->fItem;
        if (!held)
            return Fail();
        UID item = d->fItem;
        // Taken off first: in the frame case below this UID is deleted, and the gun must not be
        // left holding it.
        gun->Remove(item);
        if (d->fItemIsFrame) {
            // The frame the import made goes; its content comes in.
            InterfacePtr<IHierarchy> own(db, item, IID_IHIERARCHY);
            // Only the first child is carried over; a frame with nothing in it has nothing to
            // place.
            const UID content = own ? own->GetChildUID(0) : kInvalidUID;
            if (content == kInvalidUID)
                return Fail();
            // The content must be detached before its frame is deleted, since deleting the tree
            // would take the content with it.
            own->RemoveChild(content);
            // Lets go of the old frame's interface before the frame itself is deleted.
            own.reset();
            model::DeleteItemTree(db, item);
            item = content;
        }
        // Fetched only now, because `item` may have changed from the imported frame to its
        // content.
        InterfacePtr<IGeometry> geo(db, item, IID_IGEOMETRY);
        InterfacePtr<ITransform> t(db, item, IID_ITRANSFORM);
        if (!geo || !t)
            return Fail();
        // A provider's import may have laid the item out already.
        if (InterfacePtr<IHierarchy> own{db, item, IID_IHIERARCHY}; own && own->GetParentUID() != kInvalidUID)
            if (InterfacePtr<IHierarchy> from{db, own->GetParentUID(), IID_IHIERARCHY})
                from->RemoveChild(item);
        // By now any earlier parent has given the item up, so it hangs in one place in the
        // hierarchy only.
        frame->AddChild(item);
        // At the frame's top-left corner at its own size.
        const PMRect inner = geo->GetPathBoundingBox();
        // Both boxes are in inner coordinates, the item's and the frame's. With the frame's left
        // at 100 and the item's at 10, the shift is 90, which brings the item's left edge to 100.
        // The new matrix replaces the old one whole, so an earlier scale or rotation does not
        // survive. An item larger than the frame is not shrunk.
        const PMRect target = frameGeo->GetPathBoundingBox();
        t->SetInnerToParentMatrix(PMMatrix::Translation(target.left - inner.left, target.top - inner.top));
        fItemList = UIDList(UIDRef(db, item));
    }
    void DoNotify() override
    {
        // Two objects have changed, so there are two messages: the gun has lost an item and the
        // hierarchy has gained one.
        Announce(fDB, fDB->GetRootUID(), kUnloadPlaceGunCmdBoss, IID_IPLACEGUN, this);
        Announce(fDB, fDB->GetRootUID(), kPlaceIntoFrameCmdBoss, IID_IHIERARCHY, this);
    }
    PMString* CreateName() override { return new PMString("Place"); }

private:
    IDataBase* fDB = nullptr;
};
CREATE_PMINTERFACE(PlaceIntoFrameCmd, kPlaceIntoFrameCmdImpl);

// --- Clearing the place gun ---------------------------------------------------------

class ClearPlaceGunCmd : public Command {
public:
    explicit ClearPlaceGunCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        // The document may be named through IUIDData or, failing that, through the database of the
        // item list.
        InterfacePtr<IUIDData> data(this, IID_IUIDDATA);
        const UIDRef doc = data ? data->GetRef() : UIDRef();
        IDataBase* db = doc.db ? doc.db : fItemList.GetDataBase();
        InterfacePtr<IPlaceGun> gun(db, db ? db->GetRootUID() : kInvalidUID, IID_IPLACEGUN);
        if (!gun)
            return Fail();
        fDB = db;
        // The UIDs are collected first, because removing items while counting through the gun
        // would shift the indices still to come.
        std::vector<UID> drop;
        for (int32 i = 0; i < gun->GetItemCount(); ++i) {
            const UID uid = gun->GetNthItemUID(i);
            // An empty item list means everything on the gun; otherwise only the listed items go.
            if (fItemList.IsEmpty() || fItemList.Contains(uid))
                drop.push_back(uid);
        }
        for (UID uid : drop) {
            gun->Remove(uid);
            InterfacePtr<IHierarchy> h(db, uid, IID_IHIERARCHY);
            // Asked before the item is deleted. An item that already has a parent, such as one
            // that a provider laid out itself, only leaves the gun and stays in the document.
            const bool loose = h && h->GetParentUID() == kInvalidUID;
            h.reset();
            if (loose)   // an item the gun held that is not placed anywhere
                model::DeleteItemTree(db, uid);
        }
    }
    void DoNotify() override
    {
        // Null when DoExecute gave up before it found a gun, in which case there is nothing to
        // announce.
        if (fDB)
            Announce(fDB, fDB->GetRootUID(), kClearPlaceGunCmdBoss, IID_IPLACEGUN, this);
    }

private:
    IDataBase* fDB = nullptr;
};
CREATE_PMINTERFACE(ClearPlaceGunCmd, kClearPlaceGunCmdImpl);

// --- Lock -----------------------------------------------------------------------------

class SetLockPositionCmd : public Command {
public:
    explicit SetLockPositionCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        InterfacePtr<IBoolData> value(this, IID_IBOOLDATA);
        IDataBase* db = fItemList.GetDataBase();
        // The database comes from the item list alone, so an empty list is a failure and not a
        // silent success.
        if (!value || !db || fItemList.IsEmpty())
            return Fail();
        // One value, true or false, goes to every listed item. An item without a lock interface
        // fails the command.
        for (UID uid : fItemList) {
            InterfacePtr<ILockPosition> l(db, uid, IID_ILOCKPOSITION);
            if (!l)
                return Fail();
            l->SetLocked(value->Get());
        }
    }
    void DoNotify() override
    {
        IDataBase* db = fItemList.GetDataBase();
        Announce(db, db->GetRootUID(), kSetLockPositionCmdBoss, IID_ILOCKPOSITION, this);
    }
    PMString* CreateName() override { return new PMString("Lock Position"); }
};
CREATE_PMINTERFACE(SetLockPositionCmd, kSetLockPositionCmdImpl);

}  // namespace

// --- URIs ---------------------------------------------------------------------------------

namespace URIUtils {

URI FileToURI(const IDFile& file)
{
    if (file.IsEmpty())
        return URI();
    std::string out = "file://";
    // Unsigned, because std::isalnum takes no negative value and a byte such as 0xC3 must print as
    // two hex digits.
    for (unsigned char ch : file.GetPath()) {
        if (std::isalnum(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~' || ch == '/') {
            out += char(ch);
        } else {
            // Room for the percent sign, two digits and the closing zero.
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", ch);
            out += buf;
        }
    }
    return URI(out);
}

bool URIToFile(const URI& uri, IDFile* file)
{
    if (file)
        file->Clear();
    const std::string& s = uri.GetURI();
    const std::string prefix = "file://";
    if (s.compare(0, prefix.size(), prefix) != 0 || s.size() == prefix.size() || s[prefix.size()] != '/')
        return false;
    std::string path;
    for (size_t i = prefix.size(); i < s.size(); ++i) {
        if (s[i] == '%') {
            // Both hex digits must be there and be valid. This also keeps std::stoul below from
            // throwing: "%4" at the end and "%zz" are refused here.
            if (i + 2 >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(s[i + 2])))
                return false;
            const unsigned v = unsigned(std::stoul(s.substr(i + 1, 2), nullptr, 16));
            if (v == 0)   // no NUL inside a path
                return false;
            path += char(v);
            // Skips the two digits; the loop's own step skips the percent sign.
            i += 2;
        } else {
            path += s[i];
        }
    }
    if (file)
        file->SetPath(path);
    return true;
}

}  // namespace URIUtils

// --- The SDK's sample helpers -------------------------------------------------------------

UIDRef SDKLayoutHelper::CreateDocument(uint32, PMReal width, PMReal height, int32 numPages, int32 pagesPerSpread,
                                       int32 orientation)
{
    // The counts are raised to at least 1, so 0 or a negative number of pages still gives a
    // document with one page.
    NewDocumentOptions o;
    o.landscape = orientation == kLandscape;
    o.pageWidth = width;
    o.pageHeight = height;
    o.pageCount = numPages < 1 ? 1 : numPages;
    o.pagesPerSpread = pagesPerSpread < 1 ? 1 : pagesPerSpread;
    UIDRef doc;
    return host::NewDocument(&doc, o) == kSuccess ? doc : UIDRef();
}

UIDRef SDKLayoutHelper::OpenDocument(const IDFile& file, uint32)
{
    UIDRef doc;
    return host::OpenDocument(file, &doc) == kSuccess ? doc : UIDRef();
}

ErrorCode SDKLayoutHelper::OpenLayoutWindow(const UIDRef& documentRef)
{
    // Opens nothing: the answer only tells whether the document is open.
    return host::IsOpenDocument(documentRef) ? kSuccess : kFailure;
}

ErrorCode SDKLayoutHelper::CloseDocument(const UIDRef& documentRef, bool16 saveOnClose, uint32, bool16, int32)
{
    if (!host::IsOpenDocument(documentRef))
        return kFailure;
    // A failed save stops here and leaves the document open, so its changes are not lost.
    if (saveOnClose && host::SaveDocument(documentRef) != kSuccess)
        return kFailure;
    return host::CloseDocument(documentRef);
}

ErrorCode SDKLayoutHelper::SaveDocumentAs(const UIDRef& documentRef, const IDFile& file, uint32)
{
    return host::SaveDocumentAs(documentRef, file);
}

// The index counts in the document's layer list. The layer found there is then mapped to the one
// that belongs to this spread, which is what a frame needs as its parent.
UIDRef SDKLayoutHelper::GetSpreadLayerRef(const UIDRef& spreadRef, int32 layerIndex)
{
    IDataBase* db = spreadRef.db;
    InterfacePtr<ISpread> spread(spreadRef, IID_ISPREAD);
    InterfacePtr<ILayerList> layers(db, db ? db->GetRootUID() : kInvalidUID, IID_ILAYERLIST);
    if (!spread || !layers)
        return UIDRef();
    const UID layer = spread->GetSpreadLayerUID(layers->GetNthLayerUID(layerIndex));
    return layer == kInvalidUID ? UIDRef() : UIDRef(db, layer);
}

// Takes index 1 of the document's layer list without consulting any selection.
UIDRef SDKLayoutHelper::GetActiveSpreadLayerRef(const UIDRef& spreadRef) { return GetSpreadLayerRef(spreadRef, 1); }

PMRect SDKLayoutHelper::PageToSpread(const UIDRef& pageRef, const PMRect& boundsInPage)
{
    // The rectangle is given in the page's own coordinates and comes back in the spread's, the
    // form that CreateRectangleFrame and CreateTextFrame take.
    return InnerToSpreadMatrix(pageRef).TransformRect(boundsInPage);
}

UIDRef SDKLayoutHelper::CreateRectangleFrame(const UIDRef& parentUIDRef, const PMRect& boundsInSpread)
{
    UID frame = kInvalidUID;
    if (host::cmds::NewFrame(parentUIDRef.db, parentUIDRef.uid, boundsInSpread, model::FrameKind::Graphic, u"", "",
                             &frame) != kSuccess)
        return UIDRef();
    return UIDRef(parentUIDRef.db, frame);
}

UIDRef SDKLayoutHelper::CreateTextFrame(const UIDRef& parentUIDRef, const PMRect& boundsInSpread, int32, bool16,
                                        UIDRef* storyRef)
{
    UID frame = kInvalidUID;
    // Cleared at the start, so a caller never reads an old story after a failure.
    if (storyRef)
        *storyRef = UIDRef();
    if (host::cmds::NewFrame(parentUIDRef.db, parentUIDRef.uid, boundsInSpread, model::FrameKind::Text, u"", "",
                             &frame) != kSuccess)
        return UIDRef();
    if (storyRef) {
        // The way from the frame to its story: the frame's data names its text content, that
        // content is a text column, and the column knows the story. When there is no column the
        // frame is still returned and `storyRef` stays empty.
        InterfacePtr<IGraphicFrameData> f(parentUIDRef.db, frame, IID_IGRAPHICFRAMEDATA);
        InterfacePtr<ITextFrameColumn> c(parentUIDRef.db, f ? f->GetTextContentUID() : kInvalidUID, IID_ITEXTFRAMECOLUMN);
        if (c)
            *storyRef = UIDRef(parentUIDRef.db, c->GetStoryUID());
    }
    return UIDRef(parentUIDRef.db, frame);
}

// Makes an empty frame, imports the file onto the place gun and moves the item from there into the
// frame. The three steps run in one command sequence, and an error in any of them aborts it. The
// caller gets the frame, not the placed item.
UIDRef SDKLayoutHelper::PlaceFileInFrame(const IDFile& file, const UIDRef& parentUIDRef, const PMRect& boundsInSpread,
                                         uint32 uiFlags, bool16 retainFormat, bool16 convertQuotes, bool16)
{
    IDataBase* db = parentUIDRef.db;
    if (!db)
        return UIDRef();
    ICommandSequence* seq = CmdUtils::BeginCommandSequence();
    if (seq)
        seq->SetName(PMString("Place"));
    UIDRef frame = CreateRectangleFrame(parentUIDRef, boundsInSpread);
    InterfacePtr<ICommand> import(CmdUtils::CreateCommand(kImportFileCmdBoss));
    InterfacePtr<IImportFileCmdData> data(import, IID_IIMPORTFILECMDDATA);
    // Both the new frame and the import command's data are needed before anything is imported.
    ErrorCode err = frame.uid != kInvalidUID && data ? kSuccess : kFailure;
    if (err == kSuccess) {
        // The path travels as a URI; the import command decodes it again with URIToFile.
        data->Set(db, URIUtils::FileToURI(file), uiFlags, retainFormat, convertQuotes, 0);
        err = CmdUtils::ProcessCommand(import);
    }
    if (err == kSuccess) {
        InterfacePtr<ICommand> place(CmdUtils::CreateCommand(kPlaceIntoFrameCmdBoss));
        InterfacePtr<IPlaceIntoFrameCmdData> pd(place, IID_IPLACEINTOFRAMECMDDATA);
        // The import command stores its result here: whether the item it loaded is itself a frame
        // to be unwrapped.
        InterfacePtr<IBoolData> isFrame(import, IID_IBOOLDATA);
        // The import must have left an item in its list, since the first one is what goes into the
        // frame.
        err = pd && !import->GetItemList()->IsEmpty() ? kSuccess : kFailure;
        if (err == kSuccess) {
            pd->Set(db, frame.uid, import->GetItemList()->At(0), isFrame ? isFrame->Get() : 0);
            err = CmdUtils::ProcessCommand(place);
        }
    }
    if (err != kSuccess) {
        if (seq)
            CmdUtils::AbortCommandSequence(seq);
        return UIDRef();
    }
    // Ending the sequence can fail too, and then no frame is reported.
    if (seq && CmdUtils::EndCommandSequence(seq) != kSuccess)
        return UIDRef();
    return frame;
}

// The frame is the column's direct parent in the hierarchy; a column without a parent gives an
// empty reference.
UIDRef SDKLayoutHelper::GetGraphicFrameRef(const InterfacePtr<ITextFrameColumn>& column, bool16)
{
    if (!column)
        return UIDRef();
    InterfacePtr<IHierarchy> h(column, IID_IHIERARCHY);
    IDataBase* db = hostsdk::GetDataBase(column.get());
    return h && h->GetParentUID() != kInvalidUID ? UIDRef(db, h->GetParentUID()) : UIDRef();
}

// Answers the item itself when it is a graphic frame, else its parent when that is one. It looks
// one level up only, so a graphic nested deeper gives an empty reference.
UIDRef SnpGraphicHelper::GetGraphicFrame(const UIDRef& item)
{
    if (place::IsGraphicFrameItem(item.db, item.uid))
        return item;
    InterfacePtr<IHierarchy> h(item, IID_IHIERARCHY);
    if (h && place::IsGraphicFrameItem(item.db, h->GetParentUID()))
        return UIDRef(item.db, h->GetParentUID());
    return UIDRef();
}

namespace host::gfx {

// The names must match those that the readers in PlacedFiles.cpp put into `info.kind`. The three
// pixel formats share one class. A new kind needs an entry here, or ImportFileCmd has no class to
// create.
ClassID ClassForKind(const std::string& kind)
{
    if (kind == "png" || kind == "jpeg" || kind == "tiff")
        return kImageItemBoss;
    if (kind == "pdf")
        return kPlacedPDFItemBoss;
    if (kind == "eps")
        return kEPSItemBoss;
    return kInvalidClass;
}

}  // namespace host::gfx

namespace host {

// Must have run before the commands here can be created by class id. IBoolData plays two parts: on
// the import command it carries the result out, on the lock command it carries the value in.
void DefinePlacementClasses()
{
    using hostsdk::DefineClass;
    DefineClass({kImportFileCmdBoss, kInvalidClass,
                 {{IID_ICOMMAND, kImportFileCmdImpl},
                  {IID_IIMPORTFILECMDDATA, kImportFileCmdDataImpl},
                  {IID_IBOOLDATA, kBoolDataImpl}}});
    DefineClass({kPlaceIntoFrameCmdBoss, kInvalidClass,
                 {{IID_ICOMMAND, kPlaceIntoFrameCmdImpl}, {IID_IPLACEINTOFRAMECMDDATA, kPlaceIntoFrameCmdDataImpl}}});
    // The IUIDData names the document to clear; the items to drop come through the command's item
    // list.
    DefineClass({kClearPlaceGunCmdBoss, kInvalidClass, {{IID_ICOMMAND, kClearPlaceGunCmdImpl}, {IID_IUIDDATA, kUIDDataImpl}}});
    DefineClass({kSetLockPositionCmdBoss, kInvalidClass,
                 {{IID_ICOMMAND, kSetLockPositionCmdImpl}, {IID_IBOOLDATA, kBoolDataImpl}}});
}

}  // namespace host
