// The overset-text report visitor (see OversetReport.h).
#include "engine/reports/OversetReport.h"

#include "engine/datasources/RecordDefinitionsStore.h"
#include "engine/pages/OversetList.h"
#include "engine/pages/PageLocation.h"
#include "engine/pages/TextFrames.h"
#include "engine/requests/LinkQueries.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/run/MergeCommandNames.h"
#include "engine/shell/EngineStatus.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/InterfacePtr.h"

namespace {
constexpr int32 kOversetTextChars = 72;
}  // namespace

VXCVOversetTxtRptFrameCallback::VXCVOversetTxtRptFrameCallback(int16 show, int32 count, const PMString& title,
                                                               int32 scope)
{
    mode = scope;
    itemCount = count;
    status = 1;
    VXCVEngineStatus = FindRecordDefinition(GetActiveDefinitionName(), &recordDefinition, VXCVEngineStatus);
    if (!recordDefinition)
        return;
    StartProgress(show, title);
    status = 0;
}

void VXCVOversetTxtRptFrameCallback::GetPrologueStatus(int16* code, StringPtr message) const
{
    if (code)
        *code = 0;
    if (message)
        message[0] = 0;
}

int32 VXCVOversetTxtRptFrameCallback::ProcessData()
{
    const UIDRef story = GetTextModelOfFrame(itemRef.db, itemRef.uid, 0, nullptr);
    InterfacePtr<ITextModel> model(story.db, story.uid, IID_ITEXTMODEL);
    if (!model)
        return 0;
    int16 overset = 0;
    const int32 result = RecomposeStory(model, 1, &overset);
    if (result == 0 && overset)
        VXCVEngineStatus = AddOversetEntry(VXCVEngineStatus);
    return result;
}

int16 VXCVOversetTxtRptFrameCallback::AddOversetEntry(int16 pending)
{
    if (pending != 0)
        return pending;
    PMString text;
    GetFrameText(itemRef.db, itemRef.uid, text, 0, kOversetTextChars);
    uint8 linked = 0;
    const int16 checked = DocumentHasLinks(&itemRef, &linked);
    const uint8 copyFit = RequestTextrimSettingOfFrame(itemRef.db, itemRef.uid) ? 1 : 0;
    int32 page = -1;
    GetItemPageInfo(itemRef.db, itemRef.uid, &page, nullptr, nullptr, nullptr, 0, 0, 0, nullptr);
    page += 1;
    AddOversetTextEntry(itemRef.db, itemRef.uid, text, &linked, &copyFit, &page);
    return checked;
}
