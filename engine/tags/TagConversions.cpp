// The conversion commands (see TagConversions.h).
#include "engine/tags/TagConversions.h"

#include "engine/merge/ConversionVisitors.h"
#include "engine/merge/DocumentWalkers.h"
#include "engine/merge/FrameUpkeep.h"
#include "engine/merge/FrameVisitors.h"
#include "engine/merge/TextPlacement.h"
#include "engine/shell/Alerts.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/UIDRef.h"

namespace {

constexpr const char* kConvertSequenceFailedKey = "0x1B9B00kVXCVErrorConvertSequenceFailed";

ICommandSequence* BeginNamedSequence(const char* key)
{
    ICommandSequence* sequence = CmdUtils::BeginCommandSequence();
    if (!sequence) {
        ShowErrorKey(kConvertSequenceFailedKey);
        return nullptr;
    }
    PMString name(key);
    name.SetTranslatable(true);
    sequence->SetName(name);
    return sequence;
}

int32 TextLengthForProgress()
{
    int32 length = 0;
    GetFrontDocumentTextLength(&length);
    return length;
}

int32 WalkItems(IDocument* document, IFrameCallback* visitor)
{
    return WalkDocumentPageItems(document, visitor, nullptr, 0, 0, kWalkAllPages, 1, 1, nullptr, nullptr, nullptr,
                                 0);
}

}  // namespace

void ConvertTextTagsToVarLinks(IPMUnknown* document)
{
    InterfacePtr<IDocument> doc(document, IID_IDOCUMENT);
    if (!doc)
        return;
    ICommandSequence* sequence = BeginNamedSequence("0x1B9B00kVXCVConvertTextTagsToVarLinksMenuKey");
    if (!sequence)
        return;
    {
        VXCVConvertStoryCallback visitor(1, TextLengthForProgress(),
                                         PMString("0x1B9B00kVXCVConvertingTaggedTextMessageStringKey"));
        if (visitor.GetStatus() != 0) {
            ShowErrorKey(kConvertSequenceFailedKey);
        } else {
            WalkDocumentStories(doc, &visitor);
            ConvertDocumentFrameTags(document);
        }
    }
    CmdUtils::EndCommandSequence(sequence);
}

void ConvertVarLinksToTextTags(IPMUnknown* document)
{
    InterfacePtr<IDocument> doc(document, IID_IDOCUMENT);
    if (!doc)
        return;
    ICommandSequence* sequence = BeginNamedSequence("0x1B9B00kVXCVConvertVarLinksToTextTagsMenuKey");
    if (!sequence)
        return;
    {
        VXCVConvertLinksToTagsCallback visitor(1, TextLengthForProgress(),
                                               PMString("0x1B9B00kVXCVConvertingVariableLinksMessageStringKey"));
        if (visitor.GetStatus() != 0)
            ShowErrorKey(kConvertSequenceFailedKey);
        else
            WalkDocumentStories(doc, &visitor);
    }
    CmdUtils::EndCommandSequence(sequence);
}

void ConvertDocumentFrameTags(IPMUnknown* document)
{
    InterfacePtr<IDocument> doc(document, IID_IDOCUMENT);
    if (!doc)
        return;
    UIDList standard(GetDataBase(doc));
    {
        VXCVCreateFrameListCallback lister(0, &standard, PMString(""));
        WalkItems(doc, &lister);
    }
    if (standard.Length() == 0)
        return;
    VXCVConvertFrameTagsToLinksCallback converter(0, &standard, PMString(""));
    WalkItems(doc, &converter);
}
