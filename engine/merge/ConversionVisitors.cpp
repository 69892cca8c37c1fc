// The conversion story visitors (see ConversionVisitors.h).
#include "engine/merge/ConversionVisitors.h"

#include "common/StringHelpers.h"
#include "engine/datasources/Progress.h"
#include "engine/merge/DocumentWalkers.h"
#include "engine/merge/TextPlacement.h"
#include "engine/run/SmartTags.h"
#include "engine/shell/ProductMode.h"
#include "platform/sdk/ITextModel.h"

// ---- Links to smart-tag text --------------------------------------------------------

VXCVConvertLinksToTagsCallback::VXCVConvertLinksToTagsCallback(int16 show, int32 count, const PMString& title)
{
    itemCount = count;
    if (status == 0)
        StartProgress(show, title);
}

void VXCVConvertLinksToTagsCallback::GetPrologueStatus(int16* code, StringPtr message) const
{
    NoPrologue(code, message);
}

int16 VXCVConvertLinksToTagsCallback::AcceptRun(ITextModel* model, IVXCVDataTagTextAttr* tag)
{
    return AcceptLinkRun(model, tag, true, true);
}

int32 VXCVConvertLinksToTagsCallback::ProcessRun(ITextModel* model)
{
    const int32 n = tagRunLength - runEndsThread;
    const ClassID tagClass = GetDataTagAttrClassID();
    ClearTextAttribute(model, tagRunStart, n, &tagClass);
    int32 header = 0, closing = 0;
    const int32 result = InsertSmartTagText(model, tagRunStart, n, &linkRec, &header, &closing);
    rangeEnd += header + closing;
    position = tagRunStart + tagRunLength + header + closing;
    return result;
}

void VXCVConvertLinksToTagsCallback::ProcessOwnedItem(IDataBase* db, UID uid) { VisitOwnedItem(db, uid, nullptr); }

// ---- Smart-tag text to links --------------------------------------------------------

VXCVConvertStoryCallback::VXCVConvertStoryCallback(int16 show, int32 count, const PMString& title)
{
    itemCount = count;
    StartProgress(show, title);
    status = 0;
}

int32 VXCVConvertStoryCallback::ProcessStory(ITextModel* model, int32*, int32* length, IDataBase*, UID,
                                             int16*)
{
    if (!model)
        return 1;
    const int32 given = length ? *length : 0;
    // An abort chosen in one of its questions ends this story only.
    ConvertSmartTagsInText(model, given);
    processedCount += given;
    if (showProgress) {
        PMString title = progressTitle;
        title.Translate();
        Str255 text;
        PMStringToPStr(title, text, 255);
        UpdateProgress(text, ProgressPercent(processedCount, itemCount), true, 0, 0, 0);
    }
    return 0;
}

void VXCVConvertStoryCallback::ProcessOwnedItem(IDataBase* db, UID uid)
{
    VisitOwnedPageItem(db, uid, nullptr, this, nullptr, nullptr, nullptr);
}
