// The preflight asset uses (see PreflightAssetList.h). No preflight run
// collects in this build.
#include "engine/reports/PreflightAssetList.h"

bool IsPreflightListActive() { return false; }

int16 AddPreflightAsset(const extractionRec* extraction, int16 isFrameLink, const char* assetText,
                        int32 assetLength, int16 isUTF8, int32 assetIndex, bool* recorded, int16 status)
{
    if (status != 0)
        return status;
    (void)isFrameLink, (void)assetLength, (void)isUTF8, (void)assetIndex;
    if (!extraction || !assetText)
        return 0;
    if (recorded)
        *recorded = false;
    return 0;
}

int16 BeginPreflightList(int16 status) { return status; }

int16 GetAssetListEntry(int32 entryIndex, int16 translate, PMString* name, PMString* fileTypeText,
                        PMString* fieldName, PMString* linkTypeText, PMString* statusText, PMString* path,
                        int32* infoCode, PMString* infoText, int32* assetIndex, int32* entryCount)
{
    (void)entryIndex, (void)translate, (void)name, (void)fileTypeText, (void)fieldName, (void)linkTypeText;
    (void)statusText, (void)path, (void)infoCode, (void)infoText, (void)assetIndex, (void)entryCount;
    return 0;
}
