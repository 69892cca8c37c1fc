// A document's descriptive record and its set command, its setup
// (orientation and margins), the workspace's pair of reals, the file-type
// registry and the Mac type and creator of files (IDocumentInfo.h).
//
// The registry's document magic is the 8 bytes at offset 16 of the head
// every document file starts with (DocumentFile.cpp), so a file written by
// this host is known by its bytes whatever its name.
#include <sys/xattr.h>

#include <cstring>

#include "DocumentFile.h"
#include "Documents.h"
#include "ModelSupport.h"
#include "PersistFields.h"
#include "PlacementSupport.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocumentInfo.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ISubject.h"

namespace {

using namespace host;

// These counts size both the stored record and the command's data, and they bound the index
// checks. In Fields, text 0 is the title and 1 the author; list 0 is the keywords and 1 the
// categories. A raised count needs a matching name there, or the new slot is not saved under a
// name of its own.
constexpr int32 kTexts = 2, kLists = 2;

std::u16string Text16(const PMString& s) { return s.GetUTF16(); }

struct DocumentInfoState {
    std::u16string texts[kTexts];
    std::vector<std::u16string> lists[kLists];
    bool operator==(const DocumentInfoState&) const = default;
    // The same calls read and write, so a field added here is covered in both directions. The
    // names are the keys that appear in the document file; renaming one makes files written
    // earlier lose that value on reading.
    void Fields(FieldIO& io)
    {
        io.Text("title", texts[0]);
        io.Text("author", texts[1]);
        const char* names[kLists] = {"keywords", "categories"};
        for (int32 l = 0; l < kLists; ++l) {
            int32 n = int32(lists[l].size());
            io.BeginList(names[l], n);
            // When reading, the list still has its old length, so it is first resized to the count
            // the file gave. A count of 3 makes three empty strings for the loop to fill; a
            // negative count makes an empty list, and the loop does not run.
            if (io.IsReading())
                lists[l].assign(size_t(n < 0 ? 0 : n), std::u16string());
            for (int32 i = 0; i < n && size_t(i) < lists[l].size(); ++i) {
                io.BeginItem(i);
                io.Text("text", lists[l][size_t(i)]);
                io.EndItem();
            }
            io.EndList();
        }
    }
};

// Callers use this before indexing a fixed array. An index outside the range is no error: getters
// answer with an empty value and setters do nothing.
bool InRange(int32 which, int32 count) { return which >= 0 && which < count; }

class DocumentInfoImpl : public PersistentImpl<IDocumentInfo, DocumentInfoState> {
public:
    using PersistentImpl::PersistentImpl;
    PMString GetText(int32 which) const override
    {
        return InRange(which, kTexts) ? PMString::FromUTF16(fState.texts[which]) : PMString();
    }
    std::vector<PMString> GetList(int32 which) const override
    {
        std::vector<PMString> out;
        if (InRange(which, kLists))
            for (const auto& t : fState.lists[which])
                out.push_back(PMString::FromUTF16(t));
        return out;
    }
    void SetText(int32 which, const PMString& text) override
    {
        // Storing goes through Set, which marks the object as changed before it assigns. Writing
        // to fState directly would skip that step.
        if (InRange(which, kTexts))
            Set(fState.texts[which], Text16(text));
    }
    void SetList(int32 which, const std::vector<PMString>& list) override
    {
        if (!InRange(which, kLists))
            return;
        std::vector<std::u16string> v;
        for (const PMString& s : list)
            v.push_back(Text16(s));
        // The new list is built in full and stored with one Set, so it replaces the old list as a
        // single change instead of being merged with it.
        Set(fState.lists[which], v);
    }
};
CREATE_PERSIST_PMINTERFACE(DocumentInfoImpl, kDocumentInfoImpl);
FieldCodecRegistration gDocumentInfoCodec(kDocumentInfoImpl, MakeFieldCodec<DocumentInfoState>("documentInfo"));

// Carries the values to SetDocumentInfoCmd. A flag beside each value tells "set to empty" from
// "not given": SetText(0, "") makes the command clear the title, while an author that was not
// passed stays as it is.
class DocumentInfoCmdData : public CPMUnknown<IDocumentInfoCmdData> {
public:
    explicit DocumentInfoCmdData(IPMUnknown* boss) : CPMUnknown<IDocumentInfoCmdData>(boss) {}
    void SetText(int32 which, const PMString& text) override
    {
        if (InRange(which, kTexts)) {
            fTexts[which] = text;
            fHasText[which] = true;
        }
    }
    void SetList(int32 which, const std::vector<PMString>& list) override
    {
        if (InRange(which, kLists)) {
            fLists[which] = list;
            fHasList[which] = true;
        }
    }
    // The range test must come first: && then keeps an index such as -1 from reaching the array.
    bool16 HasText(int32 which) const override { return InRange(which, kTexts) && fHasText[which]; }
    bool16 HasList(int32 which) const override { return InRange(which, kLists) && fHasList[which]; }
    PMString GetText(int32 which) const override { return InRange(which, kTexts) ? fTexts[which] : PMString(); }
    std::vector<PMString> GetList(int32 which) const override
    {
        return InRange(which, kLists) ? fLists[which] : std::vector<PMString>();
    }

private:
    PMString fTexts[kTexts];
    std::vector<PMString> fLists[kLists];
    bool fHasText[kTexts] = {false, false};
    bool fHasList[kLists] = {false, false};
};
CREATE_PMINTERFACE(DocumentInfoCmdData, kDocumentInfoCmdDataImpl);

class SetDocumentInfoCmd : public Command {
public:
    explicit SetDocumentInfoCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        IDataBase* db = fItemList.GetDataBase();
        InterfacePtr<IDocumentInfoCmdData> data(this, IID_IDOCUMENTINFOCMDDATA);
        InterfacePtr<IDocumentInfo> info(db, db ? db->GetRootUID() : kInvalidUID, IID_IDOCUMENTINFO);
        // Both interfaces are checked before the first write, so a failure here leaves the record
        // untouched. A command without a database ends here too, since there is no root object to
        // ask for the record.
        if (!data || !info)
            return place::Fail();
        for (int32 i = 0; i < kTexts; ++i)
            if (data->HasText(i))
                info->SetText(i, data->GetText(i));
        for (int32 i = 0; i < kLists; ++i)
            if (data->HasList(i))
                info->SetList(i, data->GetList(i));
    }
    void DoNotify() override
    {
        IDataBase* db = fItemList.GetDataBase();
        // The record lives on the root object, so the change is announced there. Without a subject
        // nobody is told, and that is not an error.
        if (InterfacePtr<ISubject> subject{db, db ? db->GetRootUID() : kInvalidUID, IID_ISUBJECT})
            subject->ModelChange(kSetDocumentInfoCmdBoss, IID_IDOCUMENTINFO, this);
    }
    PMString* CreateName() override { return new PMString("Document Information"); }
};
CREATE_PMINTERFACE(SetDocumentInfoCmd, kSetDocumentInfoCmdImpl);

struct DocumentSetupState {
    bool landscape = false;
    // The order is left, top, right, bottom, as in Fields, GetMargins and Take.
    PMReal margins[4] = {0, 0, 0, 0};
    PMReal pageWidth = 0, pageHeight = 0;   // 0: not kept (an older file)
    bool operator==(const DocumentSetupState&) const = default;
    void Fields(FieldIO& io)
    {
        io.Bool("landscape", landscape);
        io.Real("pageWidth", pageWidth);
        io.Real("pageHeight", pageHeight);
        io.Real("marginLeft", margins[0]);
        io.Real("marginTop", margins[1]);
        io.Real("marginRight", margins[2]);
        io.Real("marginBottom", margins[3]);
    }
};

class DocumentSetupImpl : public PersistentImpl<IDocumentSetup, DocumentSetupState> {
public:
    using PersistentImpl::PersistentImpl;
    bool16 IsLandscape() const override { return fState.landscape; }
    void GetPageSize(PMReal* width, PMReal* height) const override
    {
        PMReal w = fState.pageWidth, h = fState.pageHeight;
        // If either side is missing, both are replaced, so a kept width is not paired with a
        // height from elsewhere. A stored 600 by 0 gives the full size of the document's first
        // page, or 0 by 0 when there is no page to measure.
        if (w <= 0 || h <= 0) {
            w = h = 0;
            IDataBase* db = DB();
            InterfacePtr<IPageList> pages(db, db ? db->GetRootUID() : kInvalidUID, IID_IPAGELIST);
            if (pages && pages->GetPageCount() > 0)
                if (InterfacePtr<IGeometry> page{db, pages->GetNthPageUID(0), IID_IGEOMETRY}) {
                    w = page->GetBounds().Width();
                    h = page->GetBounds().Height();
                }
        }
        if (width)
            *width = w;
        if (height)
            *height = h;
    }
    void GetMargins(PMReal* left, PMReal* top, PMReal* right, PMReal* bottom) const override
    {
        PMReal* out[4] = {left, top, right, bottom};
        for (int i = 0; i < 4; ++i)
            if (out[i])
                *out[i] = fState.margins[i];
    }
    void Take(const NewDocumentOptions& o)
    {
        // The orientation is only recorded. Width and height are stored as they come and are not
        // swapped for landscape, so the caller must pass them already in the wanted orientation.
        fState.landscape = o.landscape;
        fState.pageWidth = o.pageWidth;
        fState.pageHeight = o.pageHeight;
        for (int i = 0; i < 4; ++i)
            fState.margins[i] = o.margins[i];
    }
};
CREATE_PERSIST_PMINTERFACE(DocumentSetupImpl, kDocumentSetupImpl);
FieldCodecRegistration gDocumentSetupCodec(kDocumentSetupImpl, MakeFieldCodec<DocumentSetupState>("documentSetup"));

struct WorkspaceRealsState {
    PMReal first = 0, second = 0;
    bool operator==(const WorkspaceRealsState&) const = default;
    void Fields(FieldIO& io)
    {
        io.Real("first", first);
        io.Real("second", second);
    }
};

class WorkspaceRealsImpl : public PersistentImpl<IWorkspaceReals, WorkspaceRealsState> {
public:
    using PersistentImpl::PersistentImpl;
    // This two-argument Set hides the inherited one, hence the qualified call. Both reals go in as
    // one state, so they change together.
    void Set(PMReal first, PMReal second) override { PersistentImpl::Set(fState, WorkspaceRealsState{first, second}); }
    void Get(PMReal* first, PMReal* second) const override
    {
        if (first)
            *first = fState.first;
        if (second)
            *second = fState.second;
    }
};
CREATE_PERSIST_PMINTERFACE(WorkspaceRealsImpl, kWorkspaceRealsImpl);
FieldCodecRegistration gWorkspaceRealsCodec(kWorkspaceRealsImpl, MakeFieldCodec<WorkspaceRealsState>("workspaceReals"));

class FileTypeRegistry : public CPMUnknown<IFileTypeRegistry> {
public:
    explicit FileTypeRegistry(IPMUnknown* boss) : CPMUnknown<IFileTypeRegistry>(boss) {}
    bool16 GetFileTypeInfo(int32 fileType, FileTypeInfo* info) const override
    {
        // Both known types describe the same kind of file and get the same record. For other types
        // the answer is 0 and info is left alone; a null info just asks whether the type is known.
        if (fileType != kDocumentMagicFileType && fileType != kDocumentFileType)
            return 0;
        if (info) {
            *info = FileTypeInfo();
            info->macType = FourCC("VDoc");
            info->creator = FourCC("VdpH");
            info->extension = PMString("vdoc");
            info->extension.SetTranslatable(false);
            info->magicOffset = 16;
            // The magic is cut from the very head the writer uses, so recognition follows if the
            // head changes. The head must keep at least 24 bytes, and bytes 16 to 23 must stay the
            // same for all documents.
            info->magic = DocumentFileHead().substr(16, 8);
        }
        return 1;
    }
};
CREATE_PMINTERFACE(FileTypeRegistry, kFileTypeRegistryImpl);

// Linux lets ordinary processes set attributes of their own only under the "user." prefix.
constexpr const char* kTypeCreatorAttribute = "user.vdphost.typecreator";

void PutBigEndian(uint8* at, uint32 v)
{
    // The shifts run 24, 16, 8, 0, so 0x12345678 is stored as 12 34 56 78 on any machine, whatever
    // its own byte order.
    for (int i = 0; i < 4; ++i)
        at[i] = uint8(v >> (24 - 8 * i));
}
uint32 GetBigEndian(const uint8* at)
{
    // Each byte is widened before the shift; otherwise it would become a signed int, and a first
    // byte of 0x80 or more would be shifted into the sign bit.
    return uint32(at[0]) << 24 | uint32(at[1]) << 16 | uint32(at[2]) << 8 | uint32(at[3]);
}

}  // namespace

namespace FileTypeUtils {

ErrorCode SetMacTypeAndCreator(const IDFile& file, uint32 macType, uint32 creator)
{
    uint8 bytes[8];
    PutBigEndian(bytes, macType);
    PutBigEndian(bytes + 4, creator);
    // The type comes first, then the creator, eight bytes in all. Flag 0 creates the attribute or
    // replaces an earlier one. The call fails for a missing file or a file system without extended
    // attributes.
    return setxattr(file.GetPath().c_str(), kTypeCreatorAttribute, bytes, sizeof bytes, 0) == 0 ? kSuccess
                                                                                                : kFailure;
}

bool GetMacTypeAndCreator(const IDFile& file, uint32* macType, uint32* creator)
{
    uint8 bytes[8];
    // Only a value of exactly eight bytes is accepted. A missing attribute and a longer value both
    // make getxattr return -1, and a shorter one gives a smaller count. In these cases the outputs
    // are not touched.
    if (getxattr(file.GetPath().c_str(), kTypeCreatorAttribute, bytes, sizeof bytes) != ssize_t(sizeof bytes))
        return false;
    if (macType)
        *macType = GetBigEndian(bytes);
    if (creator)
        *creator = GetBigEndian(bytes + 4);
    return true;
}

}  // namespace FileTypeUtils

namespace host {

void SetUpNewDocument(IDataBase* db, const NewDocumentOptions& options)
{
    InterfacePtr<IDocumentSetup> setup(db, db->GetRootUID(), IID_IDOCUMENTSETUP);
    // The cast holds because kDocBoss binds IID_IDOCUMENTSETUP to DocumentSetupImpl below. Binding
    // another implementation there would break it.
    if (setup)
        static_cast<DocumentSetupImpl*>(setup.get())->Take(options);
}

void DefineDocumentInfoClasses()
{
    using hostsdk::DefineClass;
    // DocumentPages.cpp gives kDocBoss and kUtilsBoss further interfaces, also with true as the
    // last argument. The command class below must carry its data interface as well, because
    // DoExecute asks the command's own object for it.
    DefineClass({kDocBoss, kInvalidClass,
                 {{IID_IDOCUMENTINFO, kDocumentInfoImpl}, {IID_IDOCUMENTSETUP, kDocumentSetupImpl}}, true});
    DefineClass({kDocWorkspaceBoss, kInvalidClass, {{IID_IWORKSPACEREALS, kWorkspaceRealsImpl}}, true});
    DefineClass({kUtilsBoss, kInvalidClass, {{IID_IFILETYPEREGISTRY, kFileTypeRegistryImpl}}, true});
    DefineClass({kSetDocumentInfoCmdBoss, kInvalidClass,
                 {{IID_ICOMMAND, kSetDocumentInfoCmdImpl}, {IID_IDOCUMENTINFOCMDDATA, kDocumentInfoCmdDataImpl}}});
}

}  // namespace host
