// Page and spread location of page items (see PageLocation.h).
#include "engine/pages/PageLocation.h"

#include "common/StringHelpers.h"
#include "engine/pages/ItemGeometry.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/TransformUtils.h"

namespace {

// Called before the first early return, so a look-up that fails part way leaves -1 and empty
// names. The names are Pascal strings: a 0 in the length byte makes them empty. The master flag is
// not among the values reset.
void ClearOuts(int32* pageIndex, int32* spreadIndex, StringPtr pageName, StringPtr documentName)
{
    if (pageIndex)
        *pageIndex = -1;
    if (spreadIndex)
        *spreadIndex = -1;
    if (pageName)
        pageName[0] = 0;
    if (documentName)
        documentName[0] = 0;
}

// The spread list index of the spread holding the page; -1 when none.
int32 SpreadIndexOfPage(IDataBase* db, ISpreadList* spreads, UID page)
{
    // Pages are compared by UID, spread by spread. With spreads of 1, 2 and 2 pages, the fourth
    // page of the document is met at i = 2, p = 0, and the result is 2.
    const int32 count = spreads->GetSpreadCount();
    for (int32 i = 0; i < count; ++i) {
        InterfacePtr<ISpread> spread(db, spreads->GetNthSpreadUID(i), IID_ISPREAD);
        if (!spread)
            break;
        const int32 pages = spread->GetNumPages();
        for (int32 p = 0; p < pages; ++p) {
            if (spread->GetNthPageUID(p) == page)
                return i;
        }
    }
    return -1;
}

}  // namespace

UID GetItemPageUID(IDataBase* db, UID item)
{
    if (!db || item == kInvalidUID)
        return kInvalidUID;
    InterfacePtr<IHierarchy> hierarchy(db, item, IID_IHIERARCHY);
    if (!hierarchy)
        return kInvalidUID;
    const UID spread = hierarchy->GetSpreadUID();
    const UID page = GetItemHoldingPage(db, item, spread);
    // The result can be a page or a spread UID, and callers must allow for both.
    // GetPasteboardSideName uses the difference to recognise an item that lies beside the pages.
    return page != kInvalidUID ? page : spread;
}

void GetPageInfo(IDataBase* db, UID page, int32* pageIndex, int32* spreadIndex, StringPtr pageName,
                 StringPtr documentName, int16 option1, int16 option2, int16 option3, int16* masterFlag)
{
    ClearOuts(pageIndex, spreadIndex, pageName, documentName);
    if (!db)
        return;
    InterfacePtr<IDocument> document(db, db->GetRootUID(), IID_IDOCUMENT);
    if (!document)
        return;
    // The document name is written before any page look-up, so it is still given when the page
    // turns out not to be found. The 255 is the most characters a Str255 holds after its length
    // byte.
    if (documentName)
        PMStringToPStr(document->GetName(), documentName, 255);
    InterfacePtr<IPageList> pages(document, IID_IPAGELIST);
    if (!pages)
        return;
    InterfacePtr<ISpreadList> spreads(document, IID_ISPREADLIST);
    // The flag is written only from here on; the returns above leave it as the caller set it.
    if (masterFlag) {
        // A page of a spread outside the document's spread list lies on a
        // master spread.
        InterfacePtr<IHierarchy> hierarchy(db, page, IID_IHIERARCHY);
        // The spread can be open only if the hierarchy was, so testing it first also guards the
        // later use of the hierarchy. The flag stays 0 unless that spread lists the UID among its
        // pages, which covers a spread UID passed in for a pasteboard item.
        InterfacePtr<ISpread> spread(db, hierarchy ? hierarchy->GetSpreadUID() : kInvalidUID, IID_ISPREAD);
        *masterFlag = spread && spread->GetPageIndex(page) >= 0 && spreads &&
                              spreads->GetSpreadIndex(hierarchy->GetSpreadUID()) < 0
                          ? 1
                          : 0;
    }
    if (pageIndex)
        *pageIndex = pages->GetPageIndex(page);
    if (pageName) {
        PMString name;
        // The third option goes in behind a fixed 0, so the options do not fill consecutive
        // arguments.
        pages->GetPageString(page, &name, option1, option2, 0, option3);
        PMStringToPStr(name, pageName, 255);
    }
    // Without a spread list the -1 from ClearOuts stands.
    if (spreadIndex && spreads)
        *spreadIndex = SpreadIndexOfPage(db, spreads, page);
}

void GetItemPageInfo(IDataBase* db, UID item, int32* pageIndex, int32* spreadIndex, StringPtr pageName,
                     StringPtr documentName, int16 option1, int16 option2, int16 option3, int16* masterFlag)
{
    // Cleared here as well, because the returns below come before GetPageInfo gets to do it.
    ClearOuts(pageIndex, spreadIndex, pageName, documentName);
    if (!db || item == kInvalidUID)
        return;
    InterfacePtr<IHierarchy> hierarchy(db, item, IID_IHIERARCHY);
    if (!hierarchy)
        return;
    GetPageInfo(db, GetItemPageUID(db, item), pageIndex, spreadIndex, pageName, documentName, option1, option2,
                option3, masterFlag);
}

bool FindSpreadOfPage(IDocument* document, int32 pageIndex, int32* spreadIndex)
{
    if (spreadIndex)
        *spreadIndex = -1;
    if (!document)
        return false;
    IDataBase* db = document->GetDocumentDataBase();
    InterfacePtr<IPageList> pages(document, IID_IPAGELIST);
    InterfacePtr<ISpreadList> spreads(document, IID_ISPREADLIST);
    if (!db || !pages || !spreads)
        return false;
    const UID page = pages->GetNthPageUID(pageIndex);
    // An index for which the page list gives no page ends here, with *spreadIndex still -1.
    if (page == kInvalidUID)
        return false;
    const int32 found = SpreadIndexOfPage(db, spreads, page);
    if (spreadIndex)
        *spreadIndex = found;
    return found >= 0;
}

bool GetPagePositionInSpread(IDocument* document, int32 pageIndex, int32* spreadIndex, int32* position)
{
    int32 found = -1;
    if (spreadIndex)
        *spreadIndex = -1;
    // Success here means that the database, page list and spread list were all found, which is why
    // they are used below without another test.
    if (!FindSpreadOfPage(document, pageIndex, &found))
        return false;
    IDataBase* db = document->GetDocumentDataBase();
    InterfacePtr<IPageList> pages(document, IID_IPAGELIST);
    InterfacePtr<ISpreadList> spreads(document, IID_ISPREADLIST);
    InterfacePtr<ISpread> spread(db, spreads->GetNthSpreadUID(found), IID_ISPREAD);
    if (!spread)
        return false;
    // Written only once the spread is open, so a failure leaves *spreadIndex at -1 and *position
    // untouched.
    if (spreadIndex)
        *spreadIndex = found;
    if (position)
        *position = spread->GetPageIndex(pages->GetNthPageUID(pageIndex));
    return true;
}

bool IsFrameContentItem(IDataBase* db, UID item)
{
    if (!db)
        return false;
    InterfacePtr<IHierarchy> hierarchy(db, item, IID_IHIERARCHY);
    if (!hierarchy)
        return false;
    const UID parent = hierarchy->GetParentUID();
    // This is an exact class comparison: a parent of another class, such as a group, gives false.
    return parent != kInvalidUID && db->GetClass(parent) == kSplineItemBoss;
}

void GetItemBoundsInPasteboard(IDataBase* db, UID item, PMRect* bounds)
{
    if (!db || !bounds)
        return;
    InterfacePtr<IGeometry> geometry(db, item, IID_IGEOMETRY);
    if (!geometry)
        return;
    *bounds = InnerToPasteboardMatrix(UIDRef(db, item)).TransformRect(geometry->GetPathBoundingBox());
}

int16 GetItemBoundsByKind(int16 kind, IDataBase* db, UID item, PMRect* out, PMReal* left, PMReal* right,
                          PMRect inner, PMReal* top, PMReal* bottom)
{
    if (kind == 0)
        return 0;
    // Starting from the input rectangle lets kind 1 succeed without a database.
    PMRect result = inner;
    switch (kind) {
    case 1:
        break;
    case 2: {
        if (!db)
            return 1;
        InterfacePtr<IGeometry> geometry(db, item, IID_IGEOMETRY);
        const UID page = GetItemHoldingPage(db, item);
        InterfacePtr<IGeometry> pageGeometry(db, page, IID_IGEOMETRY);
        // The two geometries are not read; they only prove that the item and its page exist. An
        // item that no page holds therefore fails with 1.
        if (!geometry || !pageGeometry)
            return 1;
        // The left matrix applies first: item to pasteboard, then pasteboard back into the page.
        // With plain shifts, an item origin at (100, 50) and a page origin at (40, 20) on the
        // pasteboard put the inner point (0, 0) at (60, 30) on the page.
        const PMMatrix toPage =
            InnerToPasteboardMatrix(UIDRef(db, item)) * InnerToPasteboardMatrix(UIDRef(db, page)).Inverse();
        result = toPage.TransformRect(inner);
        break;
    }
    case 3:
        if (!db)
            return 1;
        result = InnerToSpreadMatrix(UIDRef(db, item)).TransformRect(inner);
        break;
    case 4:
        if (!db)
            return 1;
        result = InnerToPasteboardMatrix(UIDRef(db, item)).TransformRect(inner);
        break;
    default:
        return 1;
    }
    // The outs are reached only after a successful mapping, so a return of 1 leaves them all
    // unchanged.
    if (out)
        *out = result;
    if (left)
        *left = result.left;
    if (right)
        *right = result.right;
    if (top)
        *top = result.top;
    if (bottom)
        *bottom = result.bottom;
    return 0;
}

int32 GetPasteboardSideName(IDataBase* db, UID item, StringPtr name)
{
    if (name)
        name[0] = 0;
    if (!db)
        return -1;
    InterfacePtr<IHierarchy> hierarchy(db, item, IID_IHIERARCHY);
    if (!hierarchy)
        return -1;
    const UID owner = GetItemPageUID(db, item);
    InterfacePtr<ISpread> spread(db, owner, IID_ISPREAD);
    InterfacePtr<IDocument> document(db, db->GetRootUID(), IID_IDOCUMENT);
    // GetItemPageUID gives a spread only for an item that no page holds. For an item on a page the
    // UID is a page, does not open as a spread, and the answer is -1.
    if (!spread || !document || spread->GetNumPages() == 0)
        return -1;
    const UID firstPage = spread->GetNthPageUID(0);
    const UID lastPage = spread->GetNthPageUID(spread->GetNumPages() - 1);
    PMRect first, last, bounds;
    GetItemBoundsInPasteboard(db, firstPage, &first);
    GetItemBoundsInPasteboard(db, lastPage, &last);
    GetItemBoundsInPasteboard(db, item, &bounds);
    constexpr PMReal kTolerance = 1e-8;
    UID page = kInvalidUID;
    // Both tests use the item's left edge. With a single page from 0 to 600, a left edge at -200
    // is the left side and 650 the right, while 300, an item above or below the page, gives -1.
    // The tolerance keeps an edge that meets the page edge from counting as outside.
    if (bounds.left < first.left - kTolerance) {
        if (name)
            GetTranslatedPStr("0x1B9E00kVXCVLeftPasteboardString", name);
        page = firstPage;
    } else if (bounds.left > last.right + kTolerance) {
        if (name)
            GetTranslatedPStr("0x1B9E00kVXCVRightPasteboardString", name);
        page = lastPage;
    } else {
        return -1;
    }
    InterfacePtr<IPageList> pages(document, IID_IPAGELIST);
    return pages ? pages->GetPageIndex(page) : -1;
}
