// The engine state helpers (see EngineState.h).
#include "engine/shell/EngineState.h"

#include <vector>

#include "common/HostApplication.h"
#include "common/StringHelpers.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/ProductMode.h"
#include "platform/sdk/AttributeBossList.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/TextAttrUtils.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/PMString.h"

namespace {

// Offsets of the first set of default texts (each an enable byte and a
// Pascal text).
constexpr int32 kNoDataText = kPrefsTextDefaults + 1;
constexpr int32 kEndOfDataText = kPrefsTextDefaults + 4 * kPrefsDefaultEntrySize + 1;
constexpr int32 kStackPadText = kPrefsTextDefaults + 5 * kPrefsDefaultEntrySize + 1;

IDFile gTrackedFile;
bool gTracking = false;

UIDRef gTargetDocument;
UIDRef gTargetPage;

// One host command that applies `apply` to and removes `remove` from a range
// of the story; a range reaching the story's end leaves its final character.
void ChangeTextAttributes(const UIDRef& story, ITextModel* model, int32 start, int32 length,
                          const AttributeBossList& apply, const std::vector<ClassID>& remove)
{
    const int32 last = model->TotalLength() - 1;
    if (start + length > last)
        length = last - start;
    if (start < 0 || length <= 0)
        return;
    InterfacePtr<ICommand> command(TextAttrUtils::BuildApplyTextAttrCmd(story, start, length, apply, remove));
    if (command)
        CmdUtils::ProcessCommand(command);
}

bool EqualsSettingsText(const PMString& text, int32 offset)
{
    PMString setting;
    PMStringFromPStr(setting, GetAppPrefs().PStr(offset), false);
    return text == setting;
}

}  // namespace

void SetTrackedDocumentFile(const IDFile& file)
{
    gTrackedFile = file;
    gTracking = true;
}

void ClearTrackedDocumentFile() { gTracking = false; }

bool IsTrackedDocument(IDataBase* db, UID documentUID)
{
    if (!gTracking || !db)
        return false;
    const IDFile* file = db->GetSysFile();
    return file && *file == gTrackedFile;
}

void SetTargetPage(int32 pageNumber, IDataBase* db, UID documentUID)
{
    gTargetDocument = UIDRef(db, documentUID);
    gTargetPage = UIDRef();
    if (pageNumber < 1 || !db)
        return;
    InterfacePtr<IPageList> pages(db, documentUID, IID_IPAGELIST);
    if (!pages)
        return;
    const UID page = pages->GetNthPageUID(pageNumber - 1);
    if (page != kInvalidUID)
        gTargetPage = UIDRef(db, page);
}

void GetTargetPage(UIDRef* document, UIDRef* page)
{
    if (document)
        *document = gTargetDocument;
    if (page)
        *page = gTargetPage;
}

void ClearTargetPage()
{
    gTargetDocument = UIDRef();
    gTargetPage = UIDRef();
}

void SignalMergeActive(bool16 active)
{
    ISession* session = GetExecutionContextSession();
    if (!session)
        return;
    InterfacePtr<IWorkspace> workspace(session->QueryWorkspace());
    InterfacePtr<IVXCVMergeActiveSignal> signal(workspace, IID_IVXCVMERGEACTIVESIGNAL);
    if (!signal)
        return;
    if (active)
        signal->MergeStarted();
    else
        signal->MergeEnded();
}

void NoteDocumentSaved(IDataBase*, UID) {}
void RefreshDocumentView(const UIDRef&) {}
IDocument* GetFrontDocument() { return nullptr; }

int32 TrimTextRangeBreaks(ITextModel* model, int32* start, int32* length, int32 keep, PMString* scratch,
                          const AttributeBossList& attributes)
{
    if (!model || !start || !length || !scratch)
        return 0;
    const int32 count = *length - keep;
    scratch->SetFromUTF16(model->GetText(*start, count > 0 ? count : 0));
    const int32 lead = PMStringTrimBreaks(*scratch, 0);
    const int32 trail = PMStringTrimBreaks(*scratch, 1);
    scratch->Clear();
    if (lead + trail == 0)
        return 0;

    const UIDRef story(GetDataBase(model), GetUID(model));
    ChangeTextAttributes(story, model, *start, count, AttributeBossList(), {GetDataTagAttrClassID()});
    *start += lead;
    *length -= lead + trail;
    if (*length > 0 && attributes.CountBosses() > 0)
        ChangeTextAttributes(story, model, *start, *length - keep, attributes, {});
    return lead + trail;
}

void RemoveDataTagsFromFrameText(IDataBase* db, UID frameUID)
{
    if (!db)
        return;
    InterfacePtr<IHierarchy> frame(db, frameUID, IID_IHIERARCHY);
    const UID columnUID = frame && frame->GetChildCount() > 0 ? frame->GetChildUID(0) : kInvalidUID;
    InterfacePtr<ITextFrameColumn> column(db, columnUID, IID_ITEXTFRAMECOLUMN);
    InterfacePtr<ITextModel> model(column ? column->QueryTextModel() : nullptr);
    if (!model)
        return;
    const UIDRef story(db, GetUID(model));
    ChangeTextAttributes(story, model, 0, model->TotalLength(), AttributeBossList(), {GetDataTagAttrClassID()});
}

bool IsDefaultFillText(const PMString& text)
{
    return EqualsSettingsText(text, kEndOfDataText) || EqualsSettingsText(text, kStackPadText) ||
           EqualsSettingsText(text, kNoDataText);
}

int32 GetOutputFormatCode()
{
    switch (GetAppPrefs().GetInt32(kPrefsSelectedFormatIndex)) {
    case 2: return 7;
    case 3: return 2;
    case 4: return 3;
    case 5: return 4;
    case 6: return 5;
    case 7: return 6;
    default: return 0;
    }
}

int16 GetUILanguageName(PMString& name)
{
    if (GetInterfaceLanguageName(&name) != 0 || name.IsEmpty())
        return 1;
    return 0;
}
