// The resource-check visitors (see ResourceVisitors.h).
#include "engine/merge/ResourceVisitors.h"

#include "common/StringHelpers.h"
#include "engine/pages/PageLocation.h"
#include "engine/pages/PlaceFile.h"
#include "engine/pages/TextFrames.h"
#include "engine/reports/ResourceCheck.h"
#include "platform/sdk/IApplication.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IFontMgr.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IPageItemTypeUtils.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/Utils.h"

namespace {

uint8 gPageNumberCharsFound = 0;

constexpr char16_t kAutoPageNumberChar = 0x18;
constexpr char16_t kSectionMarkerChar = 0x19;

void PageNameOf(IDataBase* db, UID uid, Str255 name)
{
    name[0] = 0;
    GetItemPageInfo(db, uid, nullptr, nullptr, name, nullptr, 0, 0, 0, nullptr);
}

}  // namespace

uint8& GetPageNumberCharsFound() { return gPageNumberCharsFound; }

// ---- Page items ----------------------------------------------------------------------

VXCVCheckRsrcsFrameCallback::VXCVCheckRsrcsFrameCallback(int16 show, int32 count, const PMString& title,
                                                         int16* flag)
    : resultFlag(flag)
{
    itemCount = count;
    if (status == 0)
        StartProgress(show, title);
}

int16 VXCVCheckRsrcsFrameCallback::AcceptItem(const UIDRef&, void*)
{
    if (resultFlag)
        *resultFlag = 0;
    return 1;
}

int32 VXCVCheckRsrcsFrameCallback::ProcessData()
{
    itemHasLink = 1;
    return 0;
}

int32 VXCVCheckRsrcsFrameCallback::FinishItem()
{
    if (resultFlag)
        *resultFlag = int16(*resultFlag | itemHasLink);
    int32 result = 0;
    Utils<IPageItemTypeUtils> types;
    if (!itemHasLink && types && types->IsGraphicFrame(itemRef)) {
        int32 state = kLinkInOrder;
        Str255 name = {0};
        // No placed content: nothing to check.
        if (GetFrameContentName(itemRef.db, itemRef.uid, &state, name) == 0) {
            if (state == kLinkOutOfDate || state == kLinkMissing) {
                Str255 page;
                PageNameOf(itemRef.db, itemRef.uid, page);
                AddFrameResourceNote(name, page, 0, state);
            }
            result = CheckPlacedFonts();
        }
    }
    itemHasLink = 0;
    return result;
}

int32 VXCVCheckRsrcsFrameCallback::CheckPlacedFonts()
{
    InterfacePtr<IHierarchy> hierarchy(itemRef.db, itemRef.uid, IID_IHIERARCHY);
    if (!itemRef.db || !hierarchy)
        return 1;
    if (hierarchy->GetChildCount() == 0)
        return 0;
    const UID child = hierarchy->GetChildUID(0);
    if (child == kInvalidUID)
        return 1;
    InterfacePtr<IPlacedFontList> fonts(itemRef.db, child, IID_IPLACEDFONTLIST);
    if (!fonts)
        return 0;   // not a placed graphic
    ISession* session = GetExecutionContextSession();
    InterfacePtr<IApplication> app(session ? session->QueryApplication() : nullptr);
    InterfacePtr<IFontMgr> manager(app.get(), IID_IFONTMGR);
    if (!manager)
        return 1;
    for (const PMString& font : fonts->GetUsedFontNames()) {
        if (manager->HasFont(font, 0x40000000))
            continue;
        Str255 name;
        PMStringToPStr(font, name, 255);
        AddMissingResourceNote(name, nullptr, 2, 1);
    }
    return 0;
}

// ---- Stories -------------------------------------------------------------------------

VXCVCheckRsrcsTextCallback::VXCVCheckRsrcsTextCallback(int16 show, int32 count, const PMString& title, int16* flag,
                                                       int16 pageNumbers)
    : resultFlag(flag), pageNumberCheck(pageNumbers)
{
    gPageNumberCharsFound = 0;
    itemCount = count;
    if (status == 0)
        StartProgress(show, title);
}

int16 VXCVCheckRsrcsTextCallback::AcceptRun(ITextModel* model, IVXCVDataTagTextAttr* tag)
{
    return AcceptLinkRun(model, tag, false, false);
}

int32 VXCVCheckRsrcsTextCallback::ProcessRun(ITextModel*)
{
    runHasLink = 1;
    position = tagRunStart + tagRunLength;
    return 0;
}

int32 VXCVCheckRsrcsTextCallback::FinishStory(ITextModel* model)
{
    int16 seen = runHasLink;
    if (resultFlag) {
        *resultFlag = int16(*resultFlag | runHasLink);
        seen = *resultFlag;
    }
    int32 result = 0;
    if (seen == 0 && model) {
        int16 overset = 0;
        result = RecomposeStory(model, 0, &overset);
        if (result == 0 && overset) {
            // frameRef is the walk's text column or frame; the note names the page.
            Str255 page;
            PageNameOf(frameRef.db, frameRef.uid, page);
            AddTextFrameResourceNote(page);
        }
        if (pageNumberCheck && !gPageNumberCharsFound) {
            const std::u16string text = model->GetText(0, std::max(model->TotalLength() - 1, int32(0)));
            for (char16_t c : text)
                if (c == kAutoPageNumberChar || c == kSectionMarkerChar) {
                    gPageNumberCharsFound = 1;
                    break;
                }
        }
    }
    runHasLink = 0;
    return result;
}

void VXCVCheckRsrcsTextCallback::ProcessOwnedItem(IDataBase* db, UID uid, VXCVCheckRsrcsFrameCallback* frameVisitor)
{
    VisitOwnedItem(db, uid, frameVisitor);
}
