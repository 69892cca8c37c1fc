// Job slug transfer and document definitions (see JobSlug.h). The slug's
// definition name and the engine's current definition are kept in step:
// loading makes the slug's definition current, storing writes the current
// definition's name into the document. Both names are compared ignoring
// ASCII case, as the definitions store matches names.
#include "engine/shell/JobSlug.h"

#include <cstring>

#include "common/FileLayer.h"
#include "common/StringHelpers.h"
#include "engine/datasources/RecordDefinitionsReader.h"
#include "engine/datasources/RecordDefinitionsStore.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/MessageKeys.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/tags/KeyedBlob.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ObjectModel.h"

namespace {

constexpr const char* kScratchSetName = "Temporary RDS";
constexpr uint32 kExportCreator = FourCC("VxXt");
constexpr uint32 kExportFileType = FourCC("TEXT");

bool Reachable(const UIDRef& document)
{
    if (!document.db)
        return false;
    InterfacePtr<IDocument> doc(document.db, document.uid, IID_IDOCUMENT);
    return doc != nullptr;
}

// The engine keeps its slug as 620 bytes; this is a copy of them as a record,
// written back when the copy goes.
class EngineSlugCopy {
public:
    EngineSlugCopy() { std::memcpy(&fSlug, GetEngineJobSlug(), sizeof fSlug); }
    ~EngineSlugCopy() { std::memcpy(GetEngineJobSlug(), &fSlug, sizeof fSlug); }
    EngineSlugCopy(const EngineSlugCopy&) = delete;
    EngineSlugCopy& operator=(const EngineSlugCopy&) = delete;
    jobSlugRec& operator*() { return fSlug; }

private:
    static_assert(sizeof(jobSlugRec) == kJobSlugSize);
    jobSlugRec fSlug;
};

// The slug's definition name; a stored length byte past the field is cut.
void GetSlugName(const jobSlugRec& slug, StringPtr name)
{
    const uint8 n = slug.definitionName[0] < kJobSlugNameMax ? slug.definitionName[0] : kJobSlugNameMax;
    name[0] = n;
    std::memcpy(name + 1, slug.definitionName + 1, n);
}

// Names longer than the field are cut; definition names are at most 31.
void SetSlugName(jobSlugRec& slug, ConstStringPtr name)
{
    std::memset(slug.definitionName, 0, sizeof slug.definitionName);
    PStrCopyMax(slug.definitionName, name, kJobSlugNameMax + 1);
}

bool SameName(ConstStringPtr a, ConstStringPtr b) { return PStrEqualNoCase(a, b) == 0; }

void DocumentDefinitionName(StringPtr name) { GetMsgStr(name, kDefaultDefinitionNameMsg); }

void KeepPending(int16 status)
{
    if (status != 0 && VXCVEngineStatus == 0)
        VXCVEngineStatus = status;
}

// The name of the first definition of a definitions text (empty when there
// is none). The text stays the caller's.
int16 FirstDefinitionNameInText(Handle text, StringPtr name, int16 status)
{
    name[0] = 0;
    if (status != 0)
        return status;
    const Size size = text && *text ? GetHandleSize(text) : 0;
    Handle copy = NewHandle(size);
    if (!copy)
        return kRdsNoMemoryForHandleCopy;
    if (size > 0)
        std::memcpy(*copy, *text, size_t(size));
    Str255 scratchName;
    CStrToPStr(scratchName, kScratchSetName);
    rdsRec* list = nullptr;
    rdsRec* set = nullptr;
    status = ParseDefinitionSet(scratchName, 0, copy, &list, &set, 0, status);
    if (status == 0 && set) {
        ddfRec* first = nullptr;
        GetDefinitionInList(set->definitions, 0, &first, 0);
        if (first)
            PStrCopy(name, first->name);
    }
    DisposeAllDefinitionSets(&list);
    DisposeHandle(copy);
    return status;
}

// The frame of the story whose column shows the text index; invalid when
// none does (overset text).
UIDRef FrameAtTextIndex(ITextModel* story, int32 textIndex)
{
    if (!story || textIndex < 0)
        return UIDRef();
    IDataBase* db = GetDataBase(story);
    for (int32 i = 0; db && i < story->GetColumnCount(); ++i) {
        const UID columnUID = story->GetNthColumnUID(i);
        InterfacePtr<ITextFrameColumn> column(db, columnUID, IID_ITEXTFRAMECOLUMN);
        if (!column || textIndex < column->TextStart() || textIndex >= column->TextStart() + column->TextSpan())
            continue;
        InterfacePtr<IHierarchy> hierarchy(db, columnUID, IID_IHIERARCHY);
        const UID frame = hierarchy ? hierarchy->GetParentUID() : kInvalidUID;
        return frame != kInvalidUID ? UIDRef(db, frame) : UIDRef();
    }
    return UIDRef();
}

}  // namespace

void LoadJobSlugFromDocument(const UIDRef& document)
{
    const engineRunState& run = GetEngineRunState();
    if (run.mergeRunActive || !Reachable(document))
        return;

    const int16 mode = GetCurrentProductMode();
    EngineSlugCopy copy;
    jobSlugRec& slug = *copy;
    if (!AccessJobSlug(document, kAccessRead, &slug, mode))
        SetSlugName(slug, GetCurrentDefinitionName());
    if (run.mergeSessionOpen)
        return;

    Str255 slugName;
    Str255 documentName;
    GetSlugName(slug, slugName);
    DocumentDefinitionName(documentName);
    const bool useDocumentDefinition = GetAppPrefs().GetByte(kPrefsModeFlagA) != 0;

    if (!SameName(slugName, documentName) && !useDocumentDefinition) {
        ddfRec* definition = nullptr;
        VXCVEngineStatus = FindRecordDefinition(slugName, &definition, VXCVEngineStatus);
        if (VXCVEngineStatus != 0)
            return;
        if (definition) {
            SelectRecordDefinition(slugName);
            return;
        }
        if (GetAppPrefs().GetByte(kPrefsReportMissingDefinition)) {
            VXCVEngineStatus = kMissingDefinitionStatus;
            if (StringPtr parameter = GetMessageParamBuffer())
                PStrCopy(parameter, slugName);
        }
        SendRuleLibraryStream(slugName, nullptr, 0);
        return;
    }

    Handle text = nullptr;
    AccessDocDefinition(document, kAccessRead, &text, mode);
    if (!text)
        return;
    Str255 nameInText;
    int16 status = FirstDefinitionNameInText(text, nameInText, 0);
    if (status == 0 && nameInText[0] != 0) {
        SetSlugName(slug, nameInText);
        status = InstallEmbeddedDefinition(nameInText, documentName, text, !SameName(nameInText, documentName), 0);
        if (status == 0) {
            SelectRecordDefinition(documentName);
            SetSlugName(slug, documentName);
        }
    }
    KeepPending(status);
    DisposeHandle(text);
}

int16 WriteJobSlugName(const UIDRef& document, ConstStringPtr name)
{
    EngineSlugCopy copy;
    jobSlugRec& slug = *copy;
    SetSlugName(slug, name);
    if (!AccessJobSlug(document, kAccessWrite, &slug, GetCurrentProductMode())) {
        PMString message(kErrorSavingSlugKey);
        message.Translate();
        CAlert::ErrorAlert(message);
        return -1;
    }
    return 0;
}

int16 InstallDocumentDefinition(const UIDRef& document, uint8* flags)
{
    if (!Reachable(document))
        return -1;
    const int16 mode = GetCurrentProductMode();
    Handle text = nullptr;
    AccessDocDefinition(document, kAccessRead, &text, mode);
    if (!text)
        return kNoEmbeddedDefinition;
    Str255 nameInText;
    int16 status = FirstDefinitionNameInText(text, nameInText, 0);
    EngineSlugCopy copy;
    jobSlugRec& slug = *copy;
    SetSlugName(slug, nameInText);
    AccessJobSlug(document, kAccessWrite, &slug, mode);

    const bool useDocumentName = GetAppPrefs().GetByte(kPrefsModeFlagA) != 0;
    Str255 target;
    if (useDocumentName)
        DocumentDefinitionName(target);
    else
        PStrCopy(target, nameInText);
    if (status == 0 && nameInText[0] != 0)
        status = InstallEmbeddedDefinition(nameInText, target, text, !SameName(nameInText, target), 0);
    else if (status == 0)
        status = kNoEmbeddedDefinition;
    DisposeHandle(text);
    if (status != 0)
        return kNoEmbeddedDefinition;
    SelectRecordDefinition(target);
    if (useDocumentName)
        SetSlugName(slug, target);
    if (flags)
        *flags |= 1;
    return 0;
}

void StoreJobSlugInDocument(const UIDRef& document)
{
    if (!Reachable(document) || GetEngineRunState().mergeSessionOpen)
        return;
    EngineSlugCopy copy;
    jobSlugRec& slug = *copy;
    Str255 slugName;
    GetSlugName(slug, slugName);
    ConstStringPtr current = GetCurrentDefinitionName();
    if (slugName[0] != 0 && !SameName(slugName, current))
        return;

    const int16 mode = GetCurrentProductMode();
    SetSlugName(slug, current);
    if (!AccessJobSlug(document, kAccessWrite, &slug, mode)) {
        PMString message(kErrorSavingSlugKey);
        message.Translate();
        CAlert::ErrorAlert(message);
        return;
    }
    if (!GetAppPrefs().GetByte(kPrefsStoreDefinitionText))
        return;
    Handle text = nullptr;
    KeepPending(ExportDefinitionToHandle(current, &text, 0));
    AccessDocDefinition(document, kAccessWrite, &text, mode);
    if (text)
        DisposeHandle(text);
}

namespace {

// TransferJobSlug up to the writing of the target's slug; *storeTarget is set
// when the target also needs the document definition's setup stored.
int16 InstallSourceSetup(const UIDRef& source, const UIDRef* target, const int16* force, PMString* name,
                         bool* storeTarget)
{
    const int16 mode = GetCurrentProductMode();
    EngineSlugCopy copy;
    jobSlugRec& slug = *copy;
    Handle text = nullptr;
    if (AccessJobSlug(source, kAccessRead, &slug, mode))
        AccessDocDefinition(source, kAccessRead, &text, mode);
    if (!text)
        return kNoEmbeddedDefinition;

    Str255 nameInText;
    int16 status = FirstDefinitionNameInText(text, nameInText, 0);
    KeepPending(status);
    if (name)
        PMStringFromPStr(*name, nameInText, false);
    if (status != 0 || nameInText[0] == 0) {
        DisposeHandle(text);
        return 0;
    }

    ddfRec* loaded = nullptr;
    FindRecordDefinition(nameInText, &loaded, 0);
    Str255 documentName;
    DocumentDefinitionName(documentName);
    Str255 installName;
    PStrCopy(installName, GetAppPrefs().GetByte(kPrefsModeFlagA) ? documentName : nameInText);
    if (loaded && !(force && *force)) {
        DisposeHandle(text);
        return 0;
    }

    status = InstallEmbeddedDefinition(nameInText, installName, text, 1, 0);
    KeepPending(status);
    DisposeHandle(text);
    if (status != 0)
        return 0;

    SelectRecordDefinition(installName);
    if (!target)
        return 0;
    SetSlugName(slug, GetCurrentDefinitionName());
    if (!AccessJobSlug(*target, kAccessWrite, &slug, mode))
        return -1;
    *storeTarget = SameName(GetCurrentDefinitionName(), documentName);
    return 0;
}

}  // namespace

int16 TransferJobSlug(const UIDRef& source, const UIDRef* target, const int16* force, PMString* name)
{
    if (name)
        name->Clear();
    if (!Reachable(source))
        return -1;
    const UIDRef* reachedTarget = target && Reachable(*target) ? target : nullptr;
    bool storeTarget = false;
    const int16 result = InstallSourceSetup(source, reachedTarget, force, name, &storeTarget);
    if (storeTarget)
        StoreJobSlugInDocument(*reachedTarget);
    return result;
}

int16 SaveRecordDefinitionsAs(const char* path)
{
    if (!path || path[0] == 0)
        return -1;
    rdsRec* list = nullptr;
    rdsRec* set = nullptr;
    int16 status = ReadDefinitionsFile(0, &list, &set, 0);
    if (!set) {
        DisposeAllDefinitionSets(&list);
        return status;
    }
    int16 err = 0;
    FileDelete(path, &err, 0);
    if (err != 0 && err != kFileNotFound)
        status = kCannotDeleteExportFile;
    else if (FileCreate(path, kExportCreator, kExportFileType, &err, 0) != 0)
        status = kCannotCreateExportFile;
    else
        status = SaveDefinitionSetAs(set, path, 0);
    DisposeAllDefinitionSets(&list);
    return status;
}

int16 ImportRecordDefinitionsFromPath(const char* path)
{
    Str255 current;
    PStrCopy(current, GetCurrentDefinitionName());
    int16 cancelled = 0;
    Str255 chosen = {0};
    const int16 status = ImportRecordDefinitions(&cancelled, chosen, path, 0);
    if (status != 0 || cancelled)
        return status;
    // The replaced set freed the old current definition: find it again.
    ddfRec* kept = nullptr;
    FindRecordDefinition(current, &kept, 0);
    SelectRecordDefinition(kept ? current : chosen);
    return status;
}

void MarkFrameAtTextIndex(ITextModel* story, int32 textIndex)
{
    const UIDRef frame = FrameAtTextIndex(story, textIndex);
    if (!frame.db)
        return;
    Ptr marker = NewPtrClear(4);
    if (marker)
        SetBlobItem(frame.db, frame.uid, kBlobStorePageItem, kBlobFrameMarker, marker, 4, GetCurrentProductMode());
}

bool IsFrameAtTextIndexMarked(ITextModel* story, int32 textIndex)
{
    const UIDRef frame = FrameAtTextIndex(story, textIndex);
    return frame.db &&
           GetBlobItem(frame.db, frame.uid, kBlobStorePageItem, kBlobFrameMarker, nullptr, nullptr,
                       GetCurrentProductMode()) != 0;
}
