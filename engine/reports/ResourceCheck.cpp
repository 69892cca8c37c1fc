// The resource-check note lists and counts, and the font box (see
// ResourceCheck.h).
#include "engine/reports/ResourceCheck.h"

#include <vector>

#include "engine/merge/DocumentWalkers.h"
#include "engine/merge/ResourceVisitors.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

// Lists 1-3 of the job's resource-check lists.
std::vector<resourceNoteRec>& FrameNotes() { return *GetResourceCheckList(1); }
std::vector<resourceNoteRec>& TextFrameNotes() { return *GetResourceCheckList(2); }
std::vector<resourceNoteRec>& MissingNotes() { return *GetResourceCheckList(3); }

struct resourceCheckState {
    int32 placedItems = 0;
    int32 placedItemsWithLinks = 0;
};
resourceCheckState gCheck;

PMString FromPascal(ConstStr255Param text)
{
    PMString s;
    if (text)
        s.SetPString(text);
    return s;
}

int16 Append(std::vector<resourceNoteRec>& list, ConstStr255Param text1, ConstStr255Param text2, int32 value1,
             int32 value2)
{
    list.push_back({FromPascal(text1), FromPascal(text2), value1, value2});
    return 1;
}

int16 Count(const std::vector<resourceNoteRec>& list, int32* count)
{
    if (count)
        *count = int32(list.size());
    return 1;
}

}  // namespace

int16 CheckDocumentResources(const UIDRef* document, uint8 showProgress, uint8 textCheck, int16 status)
{
    if (status != 0 || !document || !document->db)
        return status;
    InterfacePtr<IDocument> doc(document->db, document->uid, IID_IDOCUMENT);
    if (!doc)
        return status;
    const PMString title("0x1B9B00kVXCVCheckingDocumentResourcesMessageStringKey");
    int16 frameHasLink = 0;
    VXCVCheckRsrcsFrameCallback frames(showProgress, 0, title, &frameHasLink);
    VXCVCheckRsrcsTextCallback stories(0, 0, title, &frameHasLink, textCheck);
    if (frames.GetStatus() == 0 && stories.GetStatus() == 0)
        WalkDocumentPageItems(doc, &frames, &stories, 0, 0, kWalkAllPages, 1, 0, nullptr, nullptr, nullptr, 0);
    return status;
}

int16 AddFrameResourceNote(ConstStr255Param name, ConstStr255Param pageText, int32 value1, int32 value2)
{
    return Append(FrameNotes(), name, pageText, value1, value2);
}

int16 AddTextFrameResourceNote(ConstStr255Param pageText)
{
    PMString text("0x1B9B00kVXCVCheckRsrcsTextFrameMessageStringKey");
    text.Translate();
    TextFrameNotes().push_back({text, FromPascal(pageText), 0, 0});
    return 1;
}

int16 AddMissingResourceNote(ConstStr255Param name, ConstStr255Param text, int32 value1, int32 value2)
{
    return Append(MissingNotes(), name, text, value1, value2);
}

int16 AddPageResourceNote(ConstStr255Param name, ConstStr255Param text, int32 value1, int32 value2)
{
    std::vector<resourceNoteRec>* fonts = GetResourceCheckList(kPageFontsList);
    if (!fonts)
        return 1;
    const PMString wanted = FromPascal(name);
    for (auto it = fonts->rbegin(); it != fonts->rend(); ++it)
        if (it->text1 == wanted)
            return 1;
    Append(*fonts, name, text, value1, value2);
    GetErrorLogOrder().push_back({kErrorLogResourceNote, int32(fonts->size()) - 1});
    return 1;
}

int16 CountFrameResourceNotes(int32* count) { return Count(FrameNotes(), count); }
int16 CountTextFrameResourceNotes(int32* count) { return Count(TextFrameNotes(), count); }
int16 CountMissingResourceNotes(int32* count) { return Count(MissingNotes(), count); }

int16 GetPlacedItemCounts(int32* items, int32* itemsWithLinks)
{
    if (items)
        *items = gCheck.placedItems;
    if (itemsWithLinks)
        *itemsWithLinks = gCheck.placedItemsWithLinks;
    return 1;
}

int16 ClearFrameResourceNotes()
{
    FrameNotes().clear();
    return 1;
}

int16 ClearTextFrameResourceNotes()
{
    TextFrameNotes().clear();
    return 1;
}

int16 ClearMissingResourceNotes()
{
    MissingNotes().clear();
    return 1;
}

int16 ClearPlacedItemCounts()
{
    gCheck.placedItems = 0;
    gCheck.placedItemsWithLinks = 0;
    return 1;
}

int16 HandleDriverBuildFontBox(const UIDRef* document, const PMString* folder, psFontRec** fontFiles, int32* fileCount,
                               uint8, int16 status)
{
    if (status != 0 || !document || !document->db || !folder || !fontFiles || !fileCount)
        return status;
    // First form: no font box is built yet, so the font-file list stays as given.
    return status;
}
