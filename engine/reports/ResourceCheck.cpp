// The resource-check note lists and counts, and the font box (see
// ResourceCheck.h).
#include "engine/reports/ResourceCheck.h"

#include <vector>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/datasources/Progress.h"
#include "engine/merge/DocumentWalkers.h"
#include "engine/merge/FrameUpkeep.h"
#include "engine/merge/ResourceVisitors.h"
#include "engine/merge/TextPlacement.h"
#include "engine/pages/MasterSpreads.h"
#include "engine/requests/LinkQueries.h"
#include "engine/requests/OutputPages.h"
#include "engine/requests/PostScriptFonts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/Folders.h"
#include "engine/shell/MessageKeys.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/AttributeBossList.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IEPSExportPrefs.h"
#include "platform/sdk/IFontMgr.h"
#include "platform/sdk/IImportFileCmdData.h"
#include "platform/sdk/ILayerList.h"
#include "platform/sdk/IPageItemTypeUtils.h"
#include "platform/sdk/IPDFExportCmdData.h"
#include "platform/sdk/IPageItemListUtils.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/IUsedFontList.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/SDKLayoutHelper.h"
#include "platform/sdk/Utils.h"
#include "platform/sdk/WideString.h"

namespace {

// Lists 1-3 of the job's resource-check lists.
std::vector<resourceNoteRec>& FrameNotes() { return *GetResourceCheckList(1); }
// This and its two neighbours hand out references into the job's own lists, so additions and
// clears here are seen by everyone else who reads the same list. The pointer is dereferenced
// unchecked: lists 1 to 3 must exist before any function here uses them.
std::vector<resourceNoteRec>& TextFrameNotes() { return *GetResourceCheckList(2); }
std::vector<resourceNoteRec>& MissingNotes() { return *GetResourceCheckList(3); }

// Both counts are overwritten by CheckDocumentResources and stay until the next check that reaches
// them or until ClearPlacedItemCounts.
struct resourceCheckState {
    int32 placedItems = 0;
    int32 placedItemsWithLinks = 0;
};
resourceCheckState gCheck;

// A Pascal string starts with its length byte, so a single 0 is a complete empty string. It serves
// as the second text of notes that have none.
const uint8 kEmptyPascal[1] = {0};

// Null becomes an empty string, so the Add functions that use this accept null for a name or page
// text.
PMString FromPascal(ConstStr255Param text)
{
    PMString s;
    if (text)
        s.SetPString(text);
    return s;
}

// The answer is 1 in every case, which is how the note functions report success. The font box
// helpers further down use the opposite sense: 0 for success and 1 for failure.
int16 Append(std::vector<resourceNoteRec>& list, ConstStr255Param text1, ConstStr255Param text2, int32 value1,
             int32 value2)
{
    list.push_back({FromPascal(text1), FromPascal(text2), value1, value2});
    return 1;
}

// A null count pointer is accepted and still answers 1.
int16 Count(const std::vector<resourceNoteRec>& list, int32* count)
{
    if (count)
        *count = int32(list.size());
    return 1;
}

}  // namespace

// Leaves its findings in the note lists and in gCheck. The incoming status comes back unchanged on
// every path, so a caller cannot tell from it whether the walk ran. Missing-font notes are
// appended to what the list holds, so a second check without ClearMissingResourceNotes in between
// notes the same fonts again, while the two item counts are set afresh.
int16 CheckDocumentResources(const UIDRef* document, uint8 showProgress, uint8 textCheck, int16 status)
{
    if (status != 0 || !document || !document->db)
        return status;
    InterfacePtr<IDocument> doc(document->db, document->uid, IID_IDOCUMENT);
    if (!doc)
        return status;
    // Progress needs both the caller's request and the user's setting.
    const bool progress = showProgress && GetAppPrefs().GetByte(kPrefsShowProgress);
    int32 items = 0;
    // This first walk has no callbacks and only counts the items, to give the progress display its
    // total. Without progress it is skipped and items stays 0. A non-zero result ends the check
    // before fonts or placed items are looked at.
    if (progress &&
        WalkDocumentPageItems(doc, nullptr, nullptr, 0, 0, kWalkAllPages, 1, 0, &items, nullptr, nullptr, 0) != 0)
        return status;
    const PMString title("0x1B9B00kVXCVCheckingDocumentResourcesMessageStringKey");
    // Both callbacks hold the address of this one flag, so it must be declared before them and
    // outlive the second walk.
    int16 frameHasLink = 0;
    VXCVCheckRsrcsFrameCallback frames(progress ? 1 : 0, items, title, &frameHasLink);
    VXCVCheckRsrcsTextCallback stories(0, items, title, &frameHasLink, textCheck);
    // If either callback failed to set up, only the walk is left out; the fonts and placed items
    // below are still checked.
    if (frames.GetStatus() == 0 && stories.GetStatus() == 0)
        WalkDocumentPageItems(doc, &frames, &stories, 0, 0, kWalkAllPages, 1, 0, nullptr, nullptr, nullptr, 0);

    // The document's own fonts that the system lacks.
    const UIDRef root(document->db, document->db->GetRootUID());
    if (InterfacePtr<IUsedFontList> fonts{root, IID_IUSEDFONTLIST}) {
        Str255 name;
        for (int32 k = 0; k < fonts->GetMissingFontCount(); ++k) {
            fonts->GetNthMissingFontFamily(k).GetPString(name);
            AddMissingResourceNote(name, kEmptyPascal, 0, 1);
        }
        // The first loop took missing families; this one goes through all font names and keeps
        // those flagged as missing.
        for (int32 k = 0; k < fonts->GetFontNameCount(); ++k) {
            if (!fonts->IsNthFontNameMissing(k))
                continue;
            fonts->GetNthFontName(k).GetPString(name);
            AddMissingResourceNote(name, kEmptyPascal, 0, 1);
        }
    }

    // Placed items, and how many of those placed from a file carry data links.
    Utils<IPageItemListUtils> lists;
    Utils<IPageItemTypeUtils> types;
    if (lists) {
        // The total takes every item listed, text frames included, while the second count takes
        // only graphic frames that are not text frames. With 10 items, 4 of them text frames and 3
        // of the graphic frames linked, the counts become 10 and 3.
        UIDList placed(document->db);
        lists->GetDocumentItems(root, &placed);
        gCheck.placedItems = placed.Length();
        gCheck.placedItemsWithLinks = 0;
        // Without the type utility the loop does not run and the linked count stays 0.
        for (int32 k = 0; types && k < placed.Length(); ++k) {
            const UIDRef item(document->db, placed[k]);
            if (types->IsTextFrame(item) || !types->IsGraphicFrame(item))
                continue;
            // Set to 0 anew for each item, so a query that writes nothing counts as no links and
            // cannot inherit the answer of the item before.
            uint8 hasLinks = 0;
            DocumentHasLinks(&item, &hasLinks);
            if (hasLinks)
                ++gCheck.placedItemsWithLinks;
        }
    }
    return status;
}

int16 AddFrameResourceNote(ConstStr255Param name, ConstStr255Param pageText, int32 value1, int32 value2)
{
    return Append(FrameNotes(), name, pageText, value1, value2);
}

// A text frame note has no name of its own: its first text is one fixed message, and only the page
// text tells the notes apart.
int16 AddTextFrameResourceNote(ConstStr255Param pageText)
{
    PMString text("0x1B9B00kVXCVCheckRsrcsTextFrameMessageStringKey");
    // Translated before it is stored, so the list holds the readable message instead of its key.
    text.Translate();
    TextFrameNotes().push_back({text, FromPascal(pageText), 0, 0});
    return 1;
}

// No duplicate test is made, unlike in AddPageResourceNote: two calls with the same name leave two
// notes.
int16 AddMissingResourceNote(ConstStr255Param name, ConstStr255Param text, int32 value1, int32 value2)
{
    return Append(MissingNotes(), name, text, value1, value2);
}

// Keeps one note per name. Only the name is compared, so a font first noted with the text "3" and
// later with "7" keeps "3". A repeated name, or a job without this list, also answers 1, so the
// result does not say whether a note was added.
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
    // The error log refers to the note by its position, so this must follow the append: with 5
    // notes after it, the index logged is 4. Anything that removes or reorders notes in this list
    // must keep those positions in step.
    GetErrorLogOrder().push_back({kErrorLogResourceNote, int32(fonts->size()) - 1});
    return 1;
}

// Answers 0 and leaves all outputs untouched when the index is out of range, so a caller can read
// from 0 upward until it gets 0. Each output pointer may be null when its value is not wanted.
int16 GetFrameResourceNote(int32 index, StringPtr text1, StringPtr text2, int32* value1, int32* value2)
{
    const std::vector<resourceNoteRec>& list = FrameNotes();
    if (index < 0 || size_t(index) >= list.size())
        return 0;
    const resourceNoteRec& note = list[size_t(index)];
    if (text1)
        note.text1.GetPString(text1);
    if (text2)
        note.text2.GetPString(text2);
    if (value1)
        *value1 = note.value1;
    if (value2)
        *value2 = note.value2;
    return 1;
}

// Here 0 means done or not asked for, 1 means that the document could not be opened, and any other
// value is the result of a walk. The last parameter is ignored.
int16 HandleUpdateLinkedFiles(const UIDRef* document, const uint8* update, uint8)
{
    if (!update || *update == 0)
        return 0;
    // A null document is turned into a null database and an invalid UID, which leaves doc null and
    // ends in the answer 1 below.
    InterfacePtr<IDocument> doc(document && document->db ? document->db : nullptr,
                                document ? document->uid : kInvalidUID, IID_IDOCUMENT);
    if (!doc)
        return 1;
    int32 items = 0;
    // The items are counted first for the progress total, here whatever the progress setting says.
    // A failed count returns before any link is updated.
    if (const int32 counted =
            WalkDocumentPageItems(doc, nullptr, nullptr, 0, 0, kWalkAllPages, 1, 0, &items, nullptr, nullptr, 0))
        return int16(counted);
    VXCVUpdtLnkdFilesFrameCallback relink(1, items, PMString("0x1B9B00kVXCVUpdatingLinkedFilesMessageStringKey"));
    return int16(WalkDocumentPageItems(doc, &relink, nullptr, 0, 0, kWalkAllPages, 1, 0, nullptr, nullptr, nullptr, 0));
}

int16 CountFrameResourceNotes(int32* count) { return Count(FrameNotes(), count); }
int16 CountTextFrameResourceNotes(int32* count) { return Count(TextFrameNotes(), count); }
int16 CountMissingResourceNotes(int32* count) { return Count(MissingNotes(), count); }

// Gives the counts of the last check, or 0 and 0 if there was none or they were cleared. Either
// pointer may be null.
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

// Resets only the two counts; the note lists each have their own clear function.
int16 ClearPlacedItemCounts()
{
    gCheck.placedItems = 0;
    gCheck.placedItemsWithLinks = 0;
    return 1;
}

// ---- The font box -------------------------------------------------------------------

namespace {

// The layer is looked up by this name, so a document that already has it gets no second one.
constexpr const char* kFontLayerName = "CV_Font_Layer";
constexpr const char* kFontBoxFileName = "CVfontbox.eps";
// In points, 72 to the inch: a square of 2 inches.
constexpr PMReal kFontBoxSide = 144;
constexpr PMReal kSampleSize = 1;
constexpr int32 kFontBoxProgressMsg = 217;
// What the export is set to: the print-session value and four EPS settings.
constexpr int32 kFontBoxSessionValue = 999999;
// The position is the setting number handed to SetSetting: setting 0 becomes 27, setting 1 becomes
// 4, setting 2 becomes 16 and setting 3 becomes 9.
constexpr int32 kFontBoxEPSSettings[IEPSExportPrefs::kSettingCount] = {27, 4, 16, 9};

// The fonts put into a font box during the current job.
struct fontBoxFontRec {
    // All three fields together identify a font. An invalid UID stands for the default font, which
    // has no family object.
    UID font = kInvalidUID;
    PMString family;
    PMString style;
};
// Outlives a single call, so a font already sampled for one document of the job is not sampled
// again for the next. HandleDriverBuildFontBox empties it when a job starts.
std::vector<fontBoxFontRec> gFontBoxFonts;

// The style compared is the one the font was recorded under, not the one its sample was set in.
// Fonts from the document's font list are recorded with an empty style, so they do not match an
// entry that text use recorded as, say, "Bold".
bool FontBoxHas(UID font, const PMString& family, const PMString& style)
{
    for (const fontBoxFontRec& f : gFontBoxFonts)
        if (f.font == font && f.family == family && f.style == style)
            return true;
    return false;
}

// The page made for the font box and its frame's story.
struct fontBoxPage {
    // An invalid page UID means that nothing has been built yet. The position is where the next
    // sample goes in the story, and it moves on with each one.
    UIDRef document;
    UID page = kInvalidUID;
    UIDRef story;
    int32 position = 0;
};

// A page at the end of the last spread, the size of the page before it.
int16 AddFontBoxPage(const UIDRef& document, UID* page, UID* spread)
{
    InterfacePtr<ISpreadList> spreads(document, IID_ISPREADLIST);
    if (!spreads || spreads->GetSpreadCount() == 0)
        return 1;
    *spread = spreads->GetNthSpreadUID(spreads->GetSpreadCount() - 1);
    InterfacePtr<ICommand> command(CmdUtils::CreateCommand(kNewPageCmdBoss));
    if (!command)
        return 1;
    command->SetItemList(UIDList(UIDRef(document.db, *spread)));
    // The command's item list changes meaning here: it goes in holding the spread and comes out
    // holding the new page, which is why it is read only after the command succeeded.
    if (CmdUtils::ProcessCommand(command) != kSuccess || command->GetItemList()->Length() == 0)
        return 1;
    *page = (*command->GetItemList())[0];
    return 0;
}

// A 144-point text frame at the page's top-left corner on the font layer's
// spread layer (the spread's active layer when the document lacks it).
int16 CreateFontBoxFrame(const UIDRef& layer, const UIDRef& spread, const UIDRef& page, UIDRef* story)
{
    SDKLayoutHelper helper;
    UIDRef parent;
    InterfacePtr<ILayerList> layers(spread.db, spread.db->GetRootUID(), IID_ILAYERLIST);
    // A layer reference without a database means that no layer was found. It gives -1, as does a
    // document without a layer list, and both lead to the active layer.
    const int32 index = layers && layer.db ? layers->GetLayerIndex(layer.uid) : -1;
    parent = index >= 0 ? helper.GetSpreadLayerRef(spread, index) : helper.GetActiveSpreadLayerRef(spread);
    if (!parent.db)
        return 1;
    // The frame's parent is a spread layer, so the page's corner has to be converted to spread
    // coordinates first.
    const PMRect bounds = helper.PageToSpread(page, PMRect(0, 0, kFontBoxSide, kFontBoxSide));
    const UIDRef frame = helper.CreateTextFrame(parent, bounds, 1, 0, story);
    return frame.db && story->db ? 0 : 1;
}

// "i " in 1-point type in the font and style.
int16 AddFontSample(const UIDRef& story, int32* position, UID font, const PMString& style)
{
    InterfacePtr<ITextModel> model(story, IID_ITEXTMODEL);
    if (!model)
        return 1;
    // Kept because the insertion moves *position past the new text. The two values then bound the
    // sample: the third one starts at 4 and ends at 6, and only those 2 characters get the
    // attributes.
    const int32 start = *position;
    if (InsertWideTextAt(model, position, WideString("i ")) != 0)
        return 1;
    AttributeBossList attributes;
    InterfacePtr<ITextAttrRealNumber> size(
        CreateObject2<ITextAttrRealNumber>(kTextAttrPointSizeBoss, IID_ITEXTATTRREALNUMBER));
    InterfacePtr<ITextAttrString> styleAttr(CreateObject2<ITextAttrString>(kTextAttrFontStyleBoss, IID_ITEXTATTRSTRING));
    if (!size || !styleAttr)
        return 1;
    size->SetRealNumber(kSampleSize);
    styleAttr->SetString(style);
    attributes.ApplyAttribute(size);
    attributes.ApplyAttribute(styleAttr);
    // The default font has no family object: the text keeps the default.
    if (font != kInvalidUID) {
        InterfacePtr<ITextAttrUID> family(CreateObject2<ITextAttrUID>(kTextAttrFontFamilyBoss, IID_ITEXTATTRUID));
        if (!family)
            return 1;
        family->SetUIDData(font);
        attributes.ApplyAttribute(family);
    }
    // Any error code is reduced to 1, the one failure value of these helpers.
    return ApplyCharAttributes(model, start, *position - start, attributes) == 0 ? 0 : 1;
}

// One font: made part of the box (the page and frame on the first) unless
// the job's box had it already.
int16 AddFontBoxFont(fontBoxPage& box, UID font, const PMString& family, const PMString& tableStyle,
                     const PMString& sampleStyle, int32* count)
{
    // A font already in the box is a success but does not raise the count.
    if (FontBoxHas(font, family, tableStyle))
        return 0;
    // The page is built only when the first new font turns up, so a document that adds no font is
    // never given a page.
    if (box.page == kInvalidUID) {
        InterfacePtr<IDocument> doc(box.document, IID_IDOCUMENT);
        UIDRef layer;
        if (!doc)
            return 1;
        const PMString layerName(kFontLayerName);
        // Either branch fills layer: a missing layer is created, an existing one is looked up by
        // name. Should the layer list be unavailable, layer stays empty and the frame goes to the
        // active layer.
        if (!LayerExists(doc, layerName)) {
            if (const ErrorCode made = CreateNamedLayer(doc, layerName, &layer); made != 0)
                return int16(made);
        } else if (InterfacePtr<ILayerList> layers{box.document, IID_ILAYERLIST}) {
            layer = UIDRef(box.document.db, layers->FindByName(layerName));
        }
        UID spread = kInvalidUID;
        // The new page is stored in the box before the frame is attempted. If the frame then
        // fails, HandleDriverBuildFontBox still finds the page there and deletes it.
        if (const int16 added = AddFontBoxPage(box.document, &box.page, &spread); added != 0)
            return added;
        if (const int16 made = CreateFontBoxFrame(layer, UIDRef(box.document.db, spread),
                                                  UIDRef(box.document.db, box.page), &box.story);
            made != 0)
            return made;
    }
    if (const int16 added = AddFontSample(box.story, &box.position, font, sampleStyle); added != 0)
        return added;
    // Recorded and counted only once the sample is in place, so a font whose sample failed is not
    // taken for present by a later call.
    gFontBoxFonts.push_back({font, family, tableStyle});
    ++*count;
    return 0;
}

// Every font of the document once: those its text is set in, then the
// document's font families that the system has.
int16 CollectFontBoxFonts(fontBoxPage& box, int32* count)
{
    *count = 0;
    const UIDRef root(box.document.db, box.document.db->GetRootUID());
    InterfacePtr<IUsedFontList> fonts(root, IID_IUSEDFONTLIST);
    if (!fonts)
        return 1;
    // Fonts in use are recorded under the same style they are sampled in. The first failure ends
    // the collection, but the fonts added up to then remain counted.
    for (int32 j = 0; j < fonts->GetUsedFontCount(); ++j) {
        const PMString style = fonts->GetNthUsedFontStyle(j);
        if (const int16 result =
                AddFontBoxFont(box, fonts->GetNthUsedFontUID(j), fonts->GetNthUsedFontFamily(j), style, style, count);
            result != 0)
            return result;
    }
    ISession* session = GetExecutionContextSession();
    InterfacePtr<IFontMgr> manager(session, IID_ISESSIONFONTMGR);
    InterfacePtr<IDocument> doc(box.document, IID_IDOCUMENT);
    // A null document yields an empty reference and so no workspace, and the loop below does not
    // run.
    InterfacePtr<IWorkspaceFonts> workspace(doc ? doc->GetDocWorkSpace() : UIDRef(), IID_IWORKSPACEFONTS);
    for (int32 k = 0; manager && workspace && k < fonts->GetFontNameCount(); ++k) {
        if (fonts->IsNthFontNameMissing(k))
            continue;
        const PMString name = fonts->GetNthFontName(k);
        // The query hands over a counted reference, which the InterfacePtr releases at the end of
        // each pass.
        InterfacePtr<IPMFont> font(manager->QueryFont(name));
        if (!font)
            break;
        // The recorded style is empty while the sample uses the font's real style name, so these
        // entries are told apart by UID and name alone.
        if (const int16 result =
                AddFontBoxFont(box, workspace->GetFontUID(font), name, PMString(), font->GetStyleName(), count);
            result != 0)
            return result;
    }
    return 0;
}

// What the export changes: the print-session value and the EPS preferences.
struct epsExportSettings {
    int32 sessionValue = 0;
    int32 settings[IEPSExportPrefs::kSettingCount] = {};
    PMString pageRange;
};

// Takes over the reference that the query returns. Without a session the pointer is null, and so
// are the interfaces asked of it.
InterfacePtr<IWorkspace> SessionWorkspace()
{
    ISession* session = GetExecutionContextSession();
    return InterfacePtr<IWorkspace>(session ? session->QueryWorkspace() : nullptr);
}

// Reads the preferences directly, whereas changes go through commands. It must run before
// ExportFontBoxEPS, which overwrites these same values.
void SaveEPSExportPreferences(epsExportSettings* kept)
{
    InterfacePtr<IWorkspace> ws = SessionWorkspace();
    if (InterfacePtr<IIntData> value{ws, IID_IPRINTSESSIONVALUE})
        kept->sessionValue = value->GetInt();
    if (InterfacePtr<IEPSExportPrefs> prefs{ws, IID_IEPSEXPORTPREFS}) {
        for (int32 k = 0; k < IEPSExportPrefs::kSettingCount; ++k)
            kept->settings[k] = prefs->GetSetting(k);
        kept->pageRange = prefs->GetPageRange();
    }
}

// The two commands that set what the export reads.
void ApplyEPSExportPreferences(const epsExportSettings& wanted)
{
    InterfacePtr<ICommand> session(CmdUtils::CreateCommand(kSetPrintSessionValueCmdBoss));
    // The values are placed on the command's own data interface and take effect only when the
    // command is processed. The session value and the EPS settings are separate commands, so one
    // is still set if the other's interface is missing.
    if (InterfacePtr<IIntData> data{session, IID_IPRINTSESSIONVALUE}) {
        data->Set(wanted.sessionValue);
        CmdUtils::ProcessCommand(session);
    }
    InterfacePtr<ICommand> eps(CmdUtils::CreateCommand(kSetEPSExportPrefsCmdBoss));
    if (InterfacePtr<IEPSExportPrefs> data{eps, IID_IEPSEXPORTPREFSCMDDATA}) {
        for (int32 k = 0; k < IEPSExportPrefs::kSettingCount; ++k)
            data->SetSetting(k, wanted.settings[k]);
        data->SetPageRange(wanted.pageRange);
        CmdUtils::ProcessCommand(eps);
    }
}

// Setting and restoring are the same operation with different values, so a setting added to
// epsExportSettings needs handling only in the save and apply functions.
void RestoreEPSExportPreferences(const epsExportSettings& kept) { ApplyEPSExportPreferences(kept); }

// A session switch lowered for the length of the export.
class sessionSwitchScope {
public:
    explicit sessionSwitchScope(PMIID iid) : fSwitch(GetExecutionContextSession(), iid)
    {
        if (fSwitch) {
            fBefore = fSwitch->Get();
            fSwitch->Set(0);
        }
    }
    ~sessionSwitchScope()
    {
        if (fSwitch)
            fSwitch->Set(fBefore);
    }

private:
    InterfacePtr<IBoolData> fSwitch;
    bool16 fBefore = 0;
};

// The page as "CVfontbox.eps" in TempFiles; its path as a new UTF-8 C
// string in *path on success.
void ExportFontBoxEPS(const UIDRef& document, UID page, char** path)
{
    *path = nullptr;
    InterfacePtr<IPageList> pages(document.db, document.db->GetRootUID(), IID_IPAGELIST);
    // The position counts from 0 through the whole document; -1 leaves *path null, before any
    // preference has been changed.
    const int32 index = pages ? pages->GetPageIndex(page) : -1;
    if (index < 0)
        return;
    epsExportSettings wanted;
    wanted.sessionValue = kFontBoxSessionValue;
    std::copy(std::begin(kFontBoxEPSSettings), std::end(kFontBoxEPSSettings), wanted.settings);
    // The plus sign makes this an absolute position, independent of section numbering, and it
    // counts from 1: index 4 gives "+5".
    wanted.pageRange = PMString(("+" + std::to_string(index + 1)).c_str());
    // The export command takes its settings from these preferences, so they must be set before it
    // is processed. They are not put back here, as several returns follow; the caller restores
    // them in every case.
    ApplyEPSExportPreferences(wanted);

    IDFile folder;
    GetPluginSubfolder(&folder, kTempFilesFolderName);
    // The name is fixed, so each export goes to the same path, and the fonts must be extracted
    // before the next one.
    const std::string file = (std::filesystem::path(folder.GetPath()) / kFontBoxFileName).string();
    InterfacePtr<ICommand> command(CmdUtils::CreateCommand(kEPSExportCmdBoss));
    InterfacePtr<IEPSExportCmdData> data(command, IID_IEPSEXPORTCMDDATA);
    if (!command || !data)
        return;
    data->Set(IDFile(file), UIDRef(document.db, document.db->GetRootUID()), 1, 0);
    if (InterfacePtr<IIntData> option{command, IID_IEPSEXPORTOPTION})
        option->Set(0);
    ErrorCode exported = kFailure;
    {
        // Both switches are lowered only inside this block and are back at their old values before
        // the result is examined.
        sessionSwitchScope warnings(IID_IEXPORTWARNINGS);
        sessionSwitchScope progress(IID_IEXPORTPROGRESS);
        exported = CmdUtils::ProcessCommand(command);
    }
    if (exported != kSuccess) {
        // The error code is global to the session. It is cleared so that a failed export does not
        // carry over into the commands still to come, which restore the preferences and delete the
        // page.
        ErrorUtils::PMResetGlobalErrorCode();
        return;
    }
    *path = NewPtrClear(Size(file.size() + 1));
    // One byte more than the name was allocated and all were zeroed, so the copy needs no
    // terminator of its own. If the allocation failed, *path is null and the caller treats it like
    // a failed export. The caller disposes of the string.
    if (*path)
        std::memcpy(*path, file.c_str(), file.size());
}

// Removes the page only. The font layer is not deleted here, and a later run finds it again by
// name.
void DeleteFontBoxPage(const UIDRef& document, UID page)
{
    DeleteDocumentPages(document, UIDList(UIDRef(document.db, page)));
}

}  // namespace

// Collects the fonts on a temporary page, exports that page, extracts the font files from the
// result and deletes the page again. The file list and its count are passed in and out, so calls
// for several documents of a job can share them. The incoming status is returned unchanged; what
// was achieved shows only in the list and the count.
int16 HandleDriverBuildFontBox(const UIDRef* document, const PMString* folder, psFontRec** fontFiles, int32* fileCount,
                               uint8 showProgress, int16 status)
{
    if (status != 0 || !document || !document->db || !folder || !fontFiles || !fileCount)
        return status;
    InterfacePtr<IDocument> doc(document->db, document->db->GetRootUID(), IID_IDOCUMENT);
    if (!doc)
        return status;
    // A null list with a count of 0 marks the start of a job, so the record of fonts already
    // sampled starts empty. A caller that continues a job must pass back the list it received.
    if (!*fontFiles && *fileCount == 0)
        gFontBoxFonts.clear();
    Str255 title;
    GetMsgStr(title, kFontBoxProgressMsg);
    // Opened only after the early returns above, so every path from here reaches the closing call
    // at the end.
    UpdateProgress(title, 0, showProgress != 0, 0, 0, 0);

    fontBoxPage box;
    box.document = UIDRef(document->db, document->db->GetRootUID());
    int32 added = 0;
    // The result is not needed: added holds the number of fonts placed before any failure, and
    // those are still exported.
    CollectFontBoxFonts(box, &added);
    if (added > 0 && box.page != kInvalidUID) {
        epsExportSettings kept;
        // Saving and restoring enclose the export, and the restore runs whether or not a file came
        // out of it.
        SaveEPSExportPreferences(&kept);
        char* eps = nullptr;
        ExportFontBoxEPS(box.document, box.page, &eps);
        if (eps) {
            // Held in a variable because the extraction receives a pointer into it. An empty
            // folder is passed on as null.
            const std::string output = folder->GetUTF8String();
            ExtractPostScriptFonts(eps, output.empty() ? nullptr : output.c_str(), title, fontFiles, false, fileCount);
            DisposePtr(eps);
        }
        RestoreEPSExportPreferences(kept);
    }
    // Outside the block above, so a page is deleted even when no sample reached it or the export
    // failed. It has to come after the export, which needs the page.
    if (box.page != kInvalidUID)
        DeleteFontBoxPage(box.document, box.page);
    UpdateProgress(title, kProgressClose, showProgress != 0, 0, 0, 0);
    return status;
}
