// The relink and group-picture deletion visitors (see FrameUpkeep.h).
#include "engine/merge/FrameUpkeep.h"

#include <cstring>

#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/RecordDefinitionsStore.h"
#include "engine/pages/PlaceFile.h"
#include "engine/reports/AssetLocation.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/run/MergeCommandNames.h"
#include "engine/shell/EngineStatus.h"
#include "platform/sdk/IPageItemTypeUtils.h"
#include "platform/sdk/Utils.h"

VXCVUpdtLnkdFilesFrameCallback::VXCVUpdtLnkdFilesFrameCallback(int16 show, int32 count, const PMString& title)
{
    itemCount = count;
    if (status == 0)
        StartProgress(show, title);
}

int32 VXCVUpdtLnkdFilesFrameCallback::ProcessData()
{
    itemHasLink = 1;
    return 0;
}

int32 VXCVUpdtLnkdFilesFrameCallback::FinishItem()
{
    int32 result = 0;
    Utils<IPageItemTypeUtils> types;
    // Only frames with placed content have a file to relink.
    if (!itemHasLink && types && types->IsGraphicFrame(itemRef)) {
        int32 state = kLinkInOrder;
        Str255 name = {0};
        if (GetFrameContentName(itemRef.db, itemRef.uid, &state, name) == 0 && state == kLinkMissing) {
            // The asset of the file's own name, wherever the asset folders hold it.
            std::string full(reinterpret_cast<const char*>(name + 1), name[0]);
            const size_t slash = full.find_last_of('/');
            std::string leaf = slash == std::string::npos ? full : full.substr(slash + 1);
            std::vector<char> cName(leaf.begin(), leaf.end());
            cName.push_back(0);
            char path[kAssetPathBufferSize] = {0};
            bool found = false;
            VXCVEngineStatus = LocateAssetFile(itemRef.db, cName.data(), 1, "", true, false, false, false, 0, path,
                                               &found, nullptr, nullptr, nullptr, VXCVEngineStatus);
            if (found)
                result = RelinkItemToFile(itemRef.db, itemRef.uid, path);
        }
    }
    itemHasLink = 0;
    return result;
}

VXCVDeleteMontageCallback::VXCVDeleteMontageCallback(int16 show, int32 count, const PMString& title, int32 modeIn)
{
    mode = modeIn;
    itemCount = count;
    if (status != 0)
        return;
    status = 1;
    VXCVEngineStatus = FindRecordDefinition(GetActiveDefinitionName(), &recordDefinition, VXCVEngineStatus);
    if (!recordDefinition)
        return;
    StartProgress(show, title);
    status = 0;
}

void VXCVDeleteMontageCallback::GetPrologueStatus(int16* code, StringPtr message) const
{
    if (code)
        *code = 0;
    if (message)
        message[0] = 0;
}

int32 VXCVDeleteMontageCallback::ProcessData()
{
    extractionRec* extraction = nullptr;
    if (FindExtractionRecord(recordDefinition, linkRec.extractionRecord, &extraction, VXCVEngineStatus) != 0 ||
        !extraction)
        return 0;
    Utils<IPageItemTypeUtils> types;
    if (types && types->IsTextFrame(itemRef))
        return 0;
    const int16 kept = VXCVEngineStatus;
    if (kept == 0 && !linkRec.locked && !extraction->locked) {
        uint8 isMontage = 0, ofFrame = 0;
        if (RequestMontageFrameState(itemRef, &isMontage, &ofFrame) == 0 && isMontage && ofFrame)
            RequestDeleteMontageItem(itemRef);
    }
    VXCVEngineStatus = kept;
    return 0;
}
