// The proof and optimisation visitors (see ProofVisitors.h).
#include "engine/merge/ProofVisitors.h"

#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/RecordDefinitionsStore.h"
#include "engine/fetch/RuleStep.h"
#include "engine/merge/TextPlacement.h"
#include "engine/reports/BarcodeFrames.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/run/MergeCommandNames.h"
#include "engine/run/MergeJobState.h"
#include "engine/shell/EngineState.h"
#include "engine/shell/EngineStatus.h"
#include "engine/shell/ProductMode.h"
#include "engine/tags/DataTagAttributes.h"
#include "engine/pages/TextFrames.h"
#include "platform/sdk/IPageItemTypeUtils.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/Utils.h"

namespace {

PMString Translated(const char* key)
{
    PMString text(key);
    text.Translate();
    return text;
}

bool IsTextFrame(const UIDRef& item)
{
    Utils<IPageItemTypeUtils> types;
    return types && types->IsTextFrame(item);
}

bool Is2DBarCodeFrame(IDataBase* db, UID uid, bool flagToo)
{
    char flag = 0;
    return Query2DBarCodeOfFrame(db, uid, nullptr, &flag) && (!flagToo || flag != 0);
}

extractionRec* FindLinkExtraction(ddfRec* definition, const dbLinkRec& link, int16 status)
{
    extractionRec* extraction = nullptr;
    if (!definition || FindExtractionRecord(definition, link.extractionRecord, &extraction, status) != 0)
        return nullptr;
    return extraction;
}

// Locked links, locked extraction records and "leave unchanged" are kept.
bool MayShorten(const dbLinkRec& link, const extractionRec* extraction)
{
    return extraction && !link.locked && !extraction->locked && extraction->nodata != 1;
}

// Keeps the engine status around a change.
class keptStatus {
public:
    keptStatus() : fStatus(VXCVEngineStatus) {}
    ~keptStatus() { VXCVEngineStatus = fStatus; }
    keptStatus(const keptStatus&) = delete;
    keptStatus& operator=(const keptStatus&) = delete;
    int16 Value() const { return fStatus; }

private:
    int16 fStatus;
};

}  // namespace

PMString MakeLinkProofText(const dbLinkRec& link)
{
    PMString proof = Translated("0x1B9B00kVXCVLeftChevronStringKey");
    PMString part;
    part.SetPString(link.extractionRecord);
    proof.Append(part);
    const bool keyIsOne = link.key[0] == 1 && link.key[1] == '1';
    if (!keyIsOne || GetMergeRunState().proofShowsKeys) {
        PMString key;
        key.SetPString(link.key);
        proof.Append("(");
        proof.Append(key);
        proof.Append(")");
    }
    proof.Append(Translated("0x1B9B00kVXCVRightChevronStringKey"));
    proof.SetTranslatable(false);
    return proof;
}

// ---- Proof of frames -------------------------------------------------------------------

VXCVProofFrameCallback::VXCVProofFrameCallback(int16 show, int32 count, const PMString& title, int32 modeIn)
{
    mode = modeIn;
    itemCount = count;
    if (status == 0)
        StartProgress(show, title);
}

void VXCVProofFrameCallback::GetPrologueStatus(int16* code, StringPtr message) const { NoPrologue(code, message); }

int32 VXCVProofFrameCallback::ProcessData()
{
    keptStatus kept;
    WriteFrameProof(kept.Value());
    return 0;
}

void VXCVProofFrameCallback::WriteFrameProof(int16 pending)
{
    if (pending != 0 || !IsTextFrame(itemRef))
        return;
    PMString proof = MakeLinkProofText(linkRec);
    proof.Append(Translated("0x1B9B00kVXCVBoxTagProofStringKey"));
    proof.SetTranslatable(false);
    if (Is2DBarCodeFrame(itemRef.db, itemRef.uid, false)) {
        RemoveDataTagsFromFrameText(itemRef.db, itemRef.uid);
        RequestUpdate2DBarCode(itemRef, proof);
        return;
    }
    InterfacePtr<ITextModel> model(QueryFrameTextModel(itemRef.db, itemRef.uid));
    if (!model)
        return;
    const int32 length = model->TotalLength();
    if (length > 2)
        DeleteTextRange(model, 1, length - 2);
    ReplaceTextRange(model, 0, 1, proof, 0);
}

// ---- Proof of text runs ----------------------------------------------------------------

VXCVProofStoryCallback::VXCVProofStoryCallback(int16 show, int32 count, const PMString& title)
{
    itemCount = count;
    if (status == 0)
        StartProgress(show, title);
}

void VXCVProofStoryCallback::GetPrologueStatus(int16* code, StringPtr message) const { NoPrologue(code, message); }

int16 VXCVProofStoryCallback::AcceptRun(ITextModel* model, IVXCVDataTagTextAttr* tag)
{
    return AcceptLinkRun(model, tag, true, true);
}

int32 VXCVProofStoryCallback::ProcessRun(ITextModel* model)
{
    {
        keptStatus kept;
        ProofTaggedRun(model, kept.Value());
    }
    position = tagRunStart + tagRunLength;
    return 0;
}

void VXCVProofStoryCallback::ProofTaggedRun(ITextModel* model, int16 pending)
{
    if (pending != 0 || !model)
        return;
    const PMString proof = MakeLinkProofText(linkRec);
    const int32 c = proof.CharCount();
    const int32 n = tagRunLength - runEndsThread;
    if (n >= 2)
        DeleteTextRange(model, tagRunStart + 1, n - 1);
    if (ReplaceTextRange(model, tagRunStart, 1, proof, 0) == 0) {
        const int32 d = runEndsThread + c - tagRunLength;
        itemCount += d;
        rangeEnd += d;
        tagRunLength = c + runEndsThread;
    }
}

void VXCVProofStoryCallback::ProcessOwnedItem(IDataBase* db, UID uid, VXCVProofFrameCallback* frameVisitor)
{
    VisitOwnedItem(db, uid, frameVisitor);
}

// ---- Optimisation of frames ------------------------------------------------------------

VXCVOptimizeTextFrameCallback::VXCVOptimizeTextFrameCallback(int16 show, int32 count, const PMString& title,
                                                             int32 modeIn)
{
    mode = modeIn;
    itemCount = count;
    if (status != 0)
        return;
    status = 1;
    recordDefinition = DefinitionInUse();
    if (!recordDefinition)
        return;
    StartProgress(show, title);
    status = 0;
}

void VXCVOptimizeTextFrameCallback::GetPrologueStatus(int16* code, StringPtr message) const
{
    NoPrologue(code, message);
}

int16 VXCVOptimizeTextFrameCallback::AcceptData(Ptr data)
{
    linkExtraction = nullptr;
    return VXCVLinkFrameCallback::AcceptData(data);
}

int32 VXCVOptimizeTextFrameCallback::ProcessData()
{
    linkExtraction = FindLinkExtraction(recordDefinition, linkRec, VXCVEngineStatus);
    if (!linkExtraction)
        return 0;
    if (Is2DBarCodeFrame(itemRef.db, itemRef.uid, true) ||
        !ItemFitsExtractionKind(itemRef.db, itemRef.uid, linkExtraction, true))
        return 0;
    keptStatus kept;
    ClearTextFrameContent(kept.Value());
    return 0;
}

void VXCVOptimizeTextFrameCallback::ClearTextFrameContent(int16 pending)
{
    if (pending != 0 || !MayShorten(linkRec, linkExtraction) || !IsTextFrame(itemRef))
        return;
    InterfacePtr<ITextModel> model(QueryFrameTextModel(itemRef.db, itemRef.uid));
    if (!model)
        return;
    const int32 length = model->TotalLength();
    if (length >= 3)
        DeleteTextRange(model, 1, length - 2);
}

// ---- Optimisation of text runs -----------------------------------------------------------

VXCVOptimizeStoryCallback::VXCVOptimizeStoryCallback(int16 show, int32 count, const PMString& title)
{
    itemCount = count;
    if (status != 0)
        return;
    status = 1;
    recordDefinition = DefinitionInUse();
    if (!recordDefinition)
        return;
    StartProgress(show, title);
    status = 0;
}

void VXCVOptimizeStoryCallback::GetPrologueStatus(int16* code, StringPtr message) const { NoPrologue(code, message); }

int16 VXCVOptimizeStoryCallback::AcceptRun(ITextModel* model, IVXCVDataTagTextAttr* tag)
{
    if (!model || !tag || tag->GetOwnerName() != ownerName)
        return 0;
    const UIDRef first = GetStoryFrameRef(model);
    if (first.db && Is2DBarCodeFrame(first.db, first.uid, true))
        return 0;
    extractionRecord = nullptr;
    return AcceptLinkRun(model, tag, true, true);
}

int32 VXCVOptimizeStoryCallback::ProcessRun(ITextModel* model)
{
    {
        keptStatus kept;
        OptimizeTaggedRun(model, kept.Value());
    }
    position = tagRunStart + tagRunLength;
    return 0;
}

void VXCVOptimizeStoryCallback::OptimizeTaggedRun(ITextModel* model, int16 pending)
{
    if (pending != 0 || !model)
        return;
    extractionRecord = FindLinkExtraction(recordDefinition, linkRec, 0);
    if (!MayShorten(linkRec, extractionRecord))
        return;
    const int32 n = tagRunLength - runEndsThread;
    if (n >= 2) {
        const ClassID cls = GetDataTagAttrClassID();
        if (ClearTextAttribute(model, tagRunStart + 1, n - 1, &cls) != 0 ||
            DeleteTextRange(model, tagRunStart + 1, n - 1) != 0)
            return;
    }
    const int32 d = runEndsThread + 1 - tagRunLength;
    itemCount += d;
    rangeEnd += d;
    tagRunLength = runEndsThread + 1;
}
