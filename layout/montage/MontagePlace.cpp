// The host's Place of group-picture files: an import provider that takes a
// file by the host document's Mac type, by the group-picture or document
// extension, or by the document magic at offset 16, only while the setting
// placeImportEnabled is on, and imports it as a picture centred on the
// current page for the place gun to carry. The texts of the import's
// statuses come from the shell's error-string service.
#include <cstring>

#include "layout/montage/MontageShell.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IDocumentInfo.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IPMStream.h"
#include "platform/sdk/IPlaceImportProvider.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/Utils.h"

namespace {

using namespace montage_ids;

// With no registry the result is a default-constructed info, so callers test the parts they use: a
// type that is not 0, an extension that is not empty, a magic of 8 bytes.
FileTypeInfo DocumentType(int32 entry)
{
    FileTypeInfo info;
    Utils<IFileTypeRegistry> registry;
    if (registry)
        registry->GetFileTypeInfo(entry, &info);
    return info;
}

// An empty a matches nothing, not even an empty b; otherwise an extension the registry did not
// supply would claim files that have none.
bool SameText(const PMString& a, const PMString& b)
{
    return !a.IsEmpty() && a.IsEqual(b, false);
}

class MontageImportProvider : public CPMUnknown<IPlaceImportProvider> {
public:
    explicit MontageImportProvider(IPMUnknown* boss) : CPMUnknown<IPlaceImportProvider>(boss)
    {
        const FileTypeInfo doc = DocumentType(kDocumentFileType);
        fType = doc.macType;
        // The key has to become its text here, since the extension is compared with real file
        // extensions; the plug-in's string table gives "mt" for it.
        PMString own(montage_keys::kExtension);
        own.Translate();
        fExtensions[0] = own;
        fExtensions[1] = doc.extension;
    }
    int32 CountFileTypes() const override { return 1; }
    uint32 GetFileType(int32 n) const override { return n == 0 ? fType : 0; }
    PMString GetFormatName() const override
    {
        PMString name(montage_keys::kFormatName);
        name.SetTranslatable(true);
        return name;
    }
    int32 CountExtensions() const override { return int32(std::size(fExtensions)); }
    PMString GetExtension(int32 n) const override
    {
        return n >= 0 && n < CountExtensions() ? fExtensions[n] : PMString();
    }
    ImportAbility CanImportThisType(uint32 macType, const PMString& extension) const override
    {
        // The setting is read again at each call, so switching it takes effect on a provider that
        // already exists.
        if (!GetMontagePrefs().placeImportEnabled)
            return kCannotImport;
        // A type of 0 means none was found, and a file without a Mac type may also report 0; the
        // first test keeps those two from matching.
        if (fType != 0 && macType == fType)
            return kFullImport;
        for (const PMString& e : fExtensions)
            if (SameText(e, extension))
                return kFullImport;
        return kCannotImport;
    }
    ImportAbility CanImportThisStream(IPMStream* stream) const override
    {
        if (!GetMontagePrefs().placeImportEnabled || !stream)
            return kCannotImport;
        const FileTypeInfo magic = DocumentType(kDocumentMagicFileType);
        // The comparison below reads 8 bytes, so a registry magic of another length is passed over
        // for the built-in text.
        const std::string wanted = magic.magic.size() == 8 ? magic.magic : std::string(kMontageMagicText);
        // 24 bytes are the 16 before the magic plus its 8. If reading them leaves the stream in a
        // state other than good, the file is declined.
        uchar head[24] = {};
        stream->XferByte(head, int32(sizeof head));
        if (stream->GetStreamState() != kStreamStateGood)
            return kCannotImport;
        return std::memcmp(head + 16, wanted.data(), 8) == 0 ? kFullImport : kCannotImport;
    }
    ErrorCode ImportThis(IDataBase* db, const IDFile& file, uint32, UIDRef* item) override
    {
        if (!GetMontagePrefs().placeImportEnabled || !db) {
            ErrorUtils::PMSetGlobalErrorCode(kFailure);
            return kFailure;
        }
        Utils<IMontageUtils> utils;
        if (!utils)
            return kFailure;
        const MontagePrefs prefs = GetMontagePrefs();
        const UIDRef document(db, db->GetRootUID());
        // The file the Place reads, for the cleanup after the gun is emptied.
        if (InterfacePtr<IDocument> doc{document, IID_IDOCUMENT})
            if (InterfacePtr<IMontageFileData> reading{doc->GetDocWorkSpace(), kFileDataIID})
                reading->Set(file);
        // Forgets the item of an earlier Place first: the observer ignores place gun changes while
        // it holds no UID, and a failed import leaves nothing watched.
        WatchPlacedMontage(db, kInvalidUID);
        UIDRef picture;
        // The empty picture reference names no frame on the way in and receives the made item on
        // the way out. The two nulls mean no point.
        const ErrorCode err = utils->PlaceMontageInFrame(&document, &picture, nullptr, nullptr, &file,
                                                         prefs.defaultFrameAction, prefs.defaultGroupWithFrame, -1,
                                                         -2, 0, 0);
        if (err != kSuccess)
            return err;
        // Must follow the import, which yields the UID, and precede the loading of the gun,
        // because the observer compares the gun's first item with it.
        WatchPlacedMontage(db, picture.GetUID());
        if (item)
            *item = picture;
        // A call that reports success but hands back no item counts as a failure.
        return picture.GetDataBase() ? kSuccess : kFailure;
    }

private:
    uint32 fType = 0;
    PMString fExtensions[2];
};

// Shares a boss with MontageImportProvider and answers the host's question which service that boss
// offers; the import work is all in the other class.
class MTImportServiceProvider : public CServiceProvider {
public:
    explicit MTImportServiceProvider(IPMUnknown* boss) : CServiceProvider(boss) {}
    ServiceID GetServiceID() const override { return kImportProviderService; }
};

}  // namespace

CREATE_PMINTERFACE(MontageImportProvider, kImportProviderImpl);
CREATE_PMINTERFACE(MTImportServiceProvider, kImportServiceProviderImpl);
