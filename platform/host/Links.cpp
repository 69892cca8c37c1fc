// Links of placed files: every placed graphic is its own link and link
// resource. The link manager finds them in the document; the link utility
// relinks and updates them with one command each.
#include "GraphicsModel.h"
#include "PlacementSupport.h"

#include <unistd.h>

#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IImportFileCmdData.h"
#include "platform/sdk/ILink.h"
#include "platform/sdk/ILinkData.h"
#include "platform/sdk/IPlacedVectorItem.h"
#include "platform/sdk/IMasterSpreadList.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/TransformUtils.h"

namespace {

using namespace host;
using place::Fail;

// An empty string stands both for a boss without ILinkData and for a link data with no path.
// HasLink and GetState read it as "no linked file".
std::string PathOf(const IPMUnknown* self)
{
    InterfacePtr<ILinkData> l(self, IID_ILINKDATA);
    return l ? l->GetPath() : std::string();
}

class LinkResourceImpl : public CPMUnknown<ILinkResource> {
public:
    explicit LinkResourceImpl(IPMUnknown* boss) : CPMUnknown<ILinkResource>(boss) {}
    bool16 IsMissing() const override { return !gfx::FileStamp(PathOf(this), nullptr, nullptr); }
    // The order of the tests decides the answer. An empty path gives kUnknown before the disk is
    // touched, a path with no file gives kMissing, and only then does access() split readable from
    // unreadable. A file that exists but that this process may not read is therefore
    // kInaccessible, not kMissing.
    ResourceState GetState() const override
    {
        const std::string path = PathOf(this);
        if (path.empty())
            return kUnknown;
        if (!gfx::FileStamp(path, nullptr, nullptr))
            return kMissing;
        return ::access(path.c_str(), R_OK) == 0 ? kAvailable : kInaccessible;
    }
    URI GetURI() const override { return URIUtils::FileToURI(IDFile(PathOf(this))); }
    PMString GetLongName() const override { return PMString::FromUTF8(PathOf(this)); }
    PMString GetShortName() const override
    {
        const std::string path = PathOf(this);
        return path.empty() ? PMString() : IDFile(path).GetFileName();
    }
};
CREATE_PMINTERFACE(LinkResourceImpl, kLinkResourceImpl);

class LinkImpl : public CPMUnknown<ILink> {
public:
    explicit LinkImpl(IPMUnknown* boss) : CPMUnknown<ILink>(boss) {}
    UID GetObject() const override { return hostsdk::GetUID(this); }
    UID GetResource() const override { return hostsdk::GetUID(this); }
    // A file that can't be found is reported as out of date, and this is tested before the "never
    // read" case, so a missing file gives 0 even when the graphic holds no file information.
    bool16 IsUpToDate() const override
    {
        int64 size = 0, time = 0;
        if (!gfx::FileStamp(PathOf(this), &size, &time))
            return 0;
        InterfacePtr<IPlacedContent> c(this, IID_IPLACEDCONTENT);
        // A graphic whose file was never read has nothing to compare with.
        if (!c || c->GetInfo().kind.empty())
            return 1;
        // Both values must match exactly, so a file put back from an older copy counts as changed
        // too: with a stored time of 200, a file of the same size with time 150 gives 0.
        return size == c->GetInfo().fileSize && time == c->GetInfo().modTime;
    }
};
CREATE_PMINTERFACE(LinkImpl, kLinkImpl);

// Having the ILink interface is not enough: the item must also carry a non-empty path. The
// manager, the commands and the utilities share this test, so they agree on what counts as a link.
bool HasLink(IDataBase* db, UID uid)
{
    InterfacePtr<ILink> link(db, uid, IID_ILINK);
    InterfacePtr<ILinkData> data(db, uid, IID_ILINKDATA);
    return link && data && !data->GetPath().empty();
}

class LinkManagerImpl : public CPMUnknown<ILinkManager> {
public:
    explicit LinkManagerImpl(IPMUnknown* boss) : CPMUnknown<ILinkManager>(boss) {}
    // Appends at most one entry, the object itself, and leaves what the list already holds. An
    // unknown UID or an item without a path adds nothing and is no error.
    void QueryLinksByObjectUID(UID object, UIDList* links) const override
    {
        IDataBase* db = hostsdk::GetDataBase(this);
        if (links && db && db->IsValidUID(object) && HasLink(db, object))
            links->Append(UIDRef(db, object));
    }
    void GetLinks(UIDList* links) const override
    {
        IDataBase* db = hostsdk::GetDataBase(this);
        if (!links || !db)
            return;
        // Spread UIDs are gathered from both lists first, so graphics placed on master spreads are
        // reported like those on document spreads, after them. Both lists are queried on the boss
        // that carries this manager.
        std::vector<UID> spreads;
        if (InterfacePtr<ISpreadList> l{this, IID_ISPREADLIST})
            for (int32 i = 0; i < l->GetSpreadCount(); ++i)
                spreads.push_back(l->GetNthSpreadUID(i));
        if (InterfacePtr<IMasterSpreadList> l{this, IID_IMASTERSPREADLIST})
            for (int32 i = 0; i < l->GetMasterSpreadCount(); ++i)
                spreads.push_back(l->GetNthMasterSpreadUID(i));
        for (UID spread : spreads) {
            InterfacePtr<IHierarchy> h(db, spread, IID_IHIERARCHY);
            // A fresh list for each spread. It stays empty when the spread has no hierarchy, and
            // HasLink then drops the descendants that have the link interface but no path.
            UIDList all(db);
            if (h)
                h->GetDescendents(&all, IID_ILINK);
            for (UID uid : all)
                if (HasLink(db, uid))
                    links->Append(UIDRef(db, uid));
        }
    }
};
CREATE_PMINTERFACE(LinkManagerImpl, kLinkManagerImpl);

// --- Relink and update ---------------------------------------------------------------------

class RelinkCmdData : public CPMUnknown<IRelinkCmdData> {
public:
    explicit RelinkCmdData(IPMUnknown* boss) : CPMUnknown<IRelinkCmdData>(boss) {}
    void Set(const URI& uri) override { fURI = uri; }
    // Public because ReloadCmd reads it straight from this class; the interface is used only to
    // set it.
    URI fURI;
};
CREATE_PMINTERFACE(RelinkCmdData, kRelinkCmdDataImpl);

// One body serves both commands. Whether the boss carries IRelinkCmdData decides the path: with it
// the new URI is used, without it the item's stored path is read again. fChange only selects the
// notification and the command name.
class ReloadCmd : public Command {
public:
    ReloadCmd(IPMUnknown* boss, ClassID change) : Command(boss), fChange(change) {}

protected:
    void DoExecute() override
    {
        IDataBase* db = fItemList.GetDataBase();
        // The length is tested before At(0) is read, so the command takes exactly one link and
        // refuses an empty or longer list.
        if (!db || fItemList.Length() != 1 || !HasLink(db, fItemList.At(0)))
            return Fail();
        const UID item = fItemList.At(0);
        std::string path = PathOf(InterfacePtr<IPMUnknown>(db, item, IID_ILINKDATA).get());
        if (InterfacePtr<IRelinkCmdData> data{this, IID_IRELINKCMDDATA}) {
            IDFile file;
            // The cast holds only while RelinkCmdData is the implementation bound to
            // IID_IRELINKCMDDATA in DefineLinkClasses. A URI that names no file ends the command
            // before the item is touched.
            if (!URIUtils::URIToFile(static_cast<RelinkCmdData*>(data.get())->fURI, &file))
                return Fail();
            path = file.GetPath();
        }
        std::string why;
        // ReloadPlacedGraphic makes all its checks before its first write, so after this failure
        // the item still has its old path, information and bounds.
        if (!gfx::ReloadPlacedGraphic(db, item, path, &why))
            return Fail(kImportFailedError);
    }
    void DoNotify() override
    {
        IDataBase* db = fItemList.GetDataBase();
        place::Announce(db, db->GetRootUID(), fChange, IID_ILINKDATA, this);
    }
    PMString* CreateName() override { return new PMString(fChange == kRelinkCmdBoss ? "Relink" : "Update Link"); }

private:
    ClassID fChange;
};

class RelinkCmd : public ReloadCmd {
public:
    explicit RelinkCmd(IPMUnknown* boss) : ReloadCmd(boss, kRelinkCmdBoss) {}
};
CREATE_PMINTERFACE(RelinkCmd, kRelinkCmdImpl);

class UpdateLinkCmd : public ReloadCmd {
public:
    explicit UpdateLinkCmd(IPMUnknown* boss) : ReloadCmd(boss, kUpdateLinkCmdBoss) {}
};
CREATE_PMINTERFACE(UpdateLinkCmd, kUpdateLinkCmdImpl);

// Whether the file can be read into the item (same class, or a plain graphic).
bool CanLoad(IDataBase* db, UID item, const std::string& path)
{
    // A trial run of ReloadPlacedGraphic: it reads the file with the same arguments and applies
    // the same class rule, but stores nothing. The two must change together, or the utilities will
    // offer a relink that the command then refuses.
    InterfacePtr<IPlacedContent> c(db, item, IID_IPLACEDCONTENT);
    if (!c)
        return false;
    const gfx::PlacedFileInfo& old = c->GetInfo();
    gfx::PlacedFileInfo info;
    if (!gfx::ReadPlacedFile(path, old.pdfPage + 1, old.kind == "pdf" ? old.pdfCrop : kPDFCropCrop,
                             old.kind == "pdf" ? old.transparentBackground : true, &info, nullptr))
        return false;
    // A kPlacedGraphicItemBoss item takes a file of any kind that can be read. An item of another
    // class needs a file whose kind maps to that very class, since a reload does not change the
    // item's class.
    const ClassID cls = db->GetClass(item);
    return cls == kPlacedGraphicItemBoss || cls == gfx::ClassForKind(info.kind);
}

class LinkUtilsImpl : public CPMUnknown<ILinkUtils> {
public:
    explicit LinkUtilsImpl(IPMUnknown* boss) : CPMUnknown<ILinkUtils>(boss) {}
    bool16 CanRelinkLink(const UIDRef& link, const URI& uri) const override
    {
        IDFile file;
        // The cheap tests come first; CanLoad, which reads the file, runs only for a real link and
        // a URI that names a file.
        return HasLink(link.db, link.uid) && URIUtils::URIToFile(uri, &file) && CanLoad(link.db, link.uid, file.GetPath());
    }
    bool16 CanUpdateLink(const UIDRef& link) const override
    {
        InterfacePtr<ILink> l(link, IID_ILINK);
        // The use of l relies on HasLink to its left, which has already shown that the item has
        // ILink. A link that is up to date gives false without its file being loaded.
        return HasLink(link.db, link.uid) && !l->IsUpToDate() &&
               CanLoad(link.db, link.uid, PathOf(InterfacePtr<IPMUnknown>(link, IID_ILINKDATA).get()));
    }
    UID RelinkLink(const UIDRef& link, const URI& uri, ErrorCode* err) const override
    {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kRelinkCmdBoss));
        InterfacePtr<IRelinkCmdData> data(cmd, IID_IRELINKCMDDATA);
        if (!cmd || !data)
            return Done(kFailure, link, err);
        cmd->SetItemList(UIDList(link));
        // The URI must be in the data before the command is processed, because DoExecute reads it
        // from there.
        data->Set(uri);
        return Done(CmdUtils::ProcessCommand(cmd), link, err);
    }
    UID UpdateLink(const UIDRef& link, ErrorCode* err) const override
    {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kUpdateLinkCmdBoss));
        if (!cmd)
            return Done(kFailure, link, err);
        cmd->SetItemList(UIDList(link));
        return Done(CmdUtils::ProcessCommand(cmd), link, err);
    }

private:
    // A reload changes the item in place, so success returns the UID that was passed in; a failure
    // returns kInvalidUID. The caller may pass null for err.
    static UID Done(ErrorCode e, const UIDRef& link, ErrorCode* err)
    {
        if (err)
            *err = e;
        return e == kSuccess ? link.uid : kInvalidUID;
    }
};
CREATE_PMINTERFACE(LinkUtilsImpl, kLinkUtilsImpl);

}  // namespace

namespace host::gfx {

// Works in two stages: everything that can fail is checked first, then information, path and
// bounds are written together. When given, why receives a message for a wrong item or a wrong
// kind, and is handed on to ReadPlacedFile for its own failures.
bool ReloadPlacedGraphic(IDataBase* db, UID item, const std::string& path, std::string* why)
{
    InterfacePtr<IPlacedContent> c(db, item, IID_IPLACEDCONTENT);
    InterfacePtr<ILinkData> link(db, item, IID_ILINKDATA);
    InterfacePtr<IGeometry> geo(db, item, IID_IGEOMETRY);
    if (!c || !link || !geo) {
        if (why)
            *why = "the item is not a placed graphic";
        return false;
    }
    const PlacedFileInfo old = c->GetInfo();
    PlacedFileInfo info;
    // The stored page is passed plus one, so a stored 0 asks for page 1. Crop and transparency
    // carry over only from a PDF; a graphic of another kind starts with kPDFCropCrop and a
    // transparent background.
    if (!ReadPlacedFile(path, old.pdfPage + 1, old.kind == "pdf" ? old.pdfCrop : kPDFCropCrop,
                        old.kind == "pdf" ? old.transparentBackground : true, &info, why))
        return false;
    const ClassID cls = db->GetClass(item);
    if (cls != kPlacedGraphicItemBoss && cls != ClassForKind(info.kind)) {
        if (why)
            *why = "the file is of another kind";
        return false;
    }
    // The graphic keeps its matrix, so its place and scale; the new file
    // gives its inner bounds.
    const PMMatrix toSpread = InnerToSpreadMatrix(geo.get());
    c->SetInfo(info);
    link->SetPath(path);
    // The bounds follow the new file's size under the old matrix. With a scale of 2 and an offset
    // of (10, 20), inner bounds from (0, 0) to (100, 50) become (10, 20) to (210, 120).
    geo->SetBounds(toSpread.TransformRect(info.innerBounds));
    return true;
}

}  // namespace host::gfx

namespace host {

// Entries ending in true add interfaces to a class that is defined in several places; kUtilsBoss
// gets its master-spread utilities the same way. kUpdateLinkCmdBoss must stay without
// IID_IRELINKCMDDATA, because ReloadCmd takes that interface as the sign of a relink.
void DefineLinkClasses()
{
    using hostsdk::DefineClass;
    DefineClass({kPlacedGraphicItemBoss, kInvalidClass,
                 {{IID_ILINK, kLinkImpl}, {IID_ILINKRESOURCE, kLinkResourceImpl}}, true});
    DefineClass({kDocBoss, kInvalidClass, {{IID_ILINKMANAGER, kLinkManagerImpl}}, true});
    DefineClass({kUtilsBoss, kInvalidClass, {{IID_ILINKUTILS, kLinkUtilsImpl}}, true});
    DefineClass({kRelinkCmdBoss, kInvalidClass, {{IID_ICOMMAND, kRelinkCmdImpl}, {IID_IRELINKCMDDATA, kRelinkCmdDataImpl}}});
    DefineClass({kUpdateLinkCmdBoss, kInvalidClass, {{IID_ICOMMAND, kUpdateLinkCmdImpl}}});
}

}  // namespace host
