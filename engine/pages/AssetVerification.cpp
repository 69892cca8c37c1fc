// The scratch document of asset verification (see AssetVerification.h).
#include "engine/pages/AssetVerification.h"

#include "engine/pages/PlaceFile.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/IApplication.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IDocumentList.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/SDKLayoutHelper.h"

namespace {

// Checks an asset by really placing it into a frame of a document that stays open between checks.
// VerifyAssetFile turns away missing files, forgets a document the host has closed, opens a new
// one when none is held and then hands the file to the placement code. These two references are
// the state shared by all steps: opening sets them and closing clears them together.
UIDRef gScratchDocument;
UIDRef gScratchFrame;

// Whether the host still has the scratch document open: looked up in the
// application's document list, since a closed document's database is gone.
bool ScratchDocumentIsOpen()
{
    if (!gScratchDocument.db)
        return false;
    ISession* session = GetExecutionContextSession();
    InterfacePtr<IApplication> application(session ? session->QueryApplication() : nullptr);
    InterfacePtr<IDocumentList> documents(application.get(), IID_IDOCUMENTLIST);
    // Only database pointers are compared. The remembered one is never followed, because it may
    // point to a database that no longer exists. Without a document list the loop does not run and
    // the answer is false.
    for (int32 i = 0; documents && i < documents->GetDocCount(); ++i)
        if (IDocument* document = documents->GetNthDoc(i); document && document->GetDocumentDataBase() == gScratchDocument.db)
            return true;
    return false;
}

}  // namespace

void OpenAssetCheckDocument()
{
    SDKLayoutHelper helper;
    const UIDRef document = helper.CreateDocument(2, 612, 792, 1, 1, 0);
    if (!document.db)
        return;
    // Remembered before the frame exists, so that CloseAssetCheckDocument can find and close the
    // document if a later step fails.
    gScratchDocument = document;
    UIDRef frame;
    InterfacePtr<ISpreadList> spreads(document, IID_ISPREADLIST);
    if (spreads && spreads->GetSpreadCount() > 0) {
        const UIDRef spread(document.db, spreads->GetNthSpreadUID(0));
        InterfacePtr<ISpread> firstSpread(spread, IID_ISPREAD);
        const UIDRef layer = helper.GetActiveSpreadLayerRef(spread);
        if (firstSpread && firstSpread->GetNumPages() > 0 && layer.db) {
            const UIDRef page(document.db, firstSpread->GetNthPageUID(0));
            // The rectangle is given in page coordinates and must be converted, since the frame is
            // created on a layer of the spread.
            frame = helper.CreateRectangleFrame(layer, helper.PageToSpread(page, PMRect(0, 0, 144, 144)));
        }
    }
    // A document without its frame is of no use; the next verification
    // tries again.
    if (frame.uid == kInvalidUID) {
        CloseAssetCheckDocument();
        return;
    }
    gScratchFrame = frame;
}

void CloseAssetCheckDocument()
{
    if (gScratchDocument.db) {
        // A document the host closed meanwhile is only forgotten.
        if (ScratchDocumentIsOpen()) {
            SDKLayoutHelper helper;
            helper.CloseDocument(gScratchDocument, 0, 0, 0, 1);
        }
    }
    gScratchDocument = UIDRef();
    gScratchFrame = UIDRef();
}

int16 VerifyAssetFile(const IDFile& file)
{
    // Tested before any document work, so a bad path never opens a scratch document. An empty path
    // and a folder answer -43 too.
    if (file.IsEmpty() || !FileUtils::DoesFileExist(file) || FileUtils::IsDirectory(file))
        return kAssetFileMissing;
    // A stale reference has to be dropped first; otherwise the next test would take it for an open
    // document and the placement would use a database that is gone.
    if (gScratchDocument.db && !ScratchDocumentIsOpen()) {
        gScratchDocument = UIDRef();
        gScratchFrame = UIDRef();
    }
    if (!gScratchDocument.db)
        OpenAssetCheckDocument();
    // OpenAssetCheckDocument returns nothing, so its success is read from the two references.
    if (!gScratchDocument.db || !gScratchFrame.db || gScratchFrame.uid == kInvalidUID)
        return kAssetNoScratchDocument;
    const UID frame = gScratchFrame.uid;
    const UID none = kInvalidUID;
    return PlaceFileInFrame(gScratchFrame.db, file, &frame, &none, UIDList(gScratchFrame.db), 0, 1, 0, 0, 0, 0, 1, 0,
                            1, 0, 0);
}

UIDRef GetAssetCheckDocument() { return gScratchDocument; }
UIDRef GetAssetCheckFrame() { return gScratchFrame; }

void ResetMergeTargetRef(IDataBase* db, UID uid) {}
