// The PDF-place preferences of the session workspace, translated between the
// host's crop values and the engine's crop codes.
#include "engine/reports/PlacementPrefs.h"

#include "platform/sdk/ISession.h"
#include "platform/sdk/IWorkspace.h"

namespace {

// Host crop value -> engine code.
constexpr int32 kEngineCodeOfHostCrop[8] = {1, 1, 3, 4, 5, 6, 7, 2};
// Engine code 1-7 -> host crop value.
constexpr int32 kHostCropOfEngineCode[8] = {-1, 0, 7, 2, 3, 4, 5, 6};

}  // namespace

InterfacePtr<IPDFPlacePrefs> QueryHostPlacePrefs()
{
    ISession* session = GetExecutionContextSession();
    if (!session)
        return {};
    InterfacePtr<IWorkspace> workspace(session->QueryWorkspace());
    if (!workspace)
        return {};
    return InterfacePtr<IPDFPlacePrefs>(workspace.get(), IID_IPDFPLACEPREFS);
}

int32 EngineCropFromHost(int32 hostCrop)
{
    return hostCrop >= 0 && hostCrop <= 7 ? kEngineCodeOfHostCrop[hostCrop] : -1;
}

int32 HostCropFromEngine(int32 engineCrop)
{
    return engineCrop >= 1 && engineCrop <= 7 ? kHostCropOfEngineCode[engineCrop] : -1;
}

int16 GetPlacementPreference(int32* pageNumber, int32* cropCode, int16* transparentBackground)
{
    InterfacePtr<IPDFPlacePrefs> prefs = QueryHostPlacePrefs();
    if (!prefs)
        return -1;
    if (pageNumber)
        *pageNumber = prefs->GetPageNumber();
    if (cropCode)
        *cropCode = EngineCropFromHost(prefs->GetCrop());
    if (transparentBackground)
        *transparentBackground = prefs->GetTransparentBackground() ? 1 : 0;
    return 0;
}

int16 SetPlacementPreference(int32 pageNumber, int32 cropCode, int16 transparentBackground)
{
    InterfacePtr<IPDFPlacePrefs> prefs = QueryHostPlacePrefs();
    if (!prefs)
        return -1;
    prefs->SetPageNumber(pageNumber);
    const int32 hostCrop = HostCropFromEngine(cropCode);
    if (hostCrop >= 0)
        prefs->SetCrop(hostCrop);
    prefs->SetTransparentBackground(transparentBackground ? 1 : 0);
    return 0;
}

bool SaveHostPlacementPrefs(hostPlacementPrefs* saved)
{
    InterfacePtr<IPDFPlacePrefs> prefs = QueryHostPlacePrefs();
    if (!prefs || !saved)
        return false;
    saved->pageNumber = prefs->GetPageNumber();
    saved->hostCrop = prefs->GetCrop();
    saved->transparentBackground = prefs->GetTransparentBackground();
    return true;
}

void RestoreHostPlacementPrefs(const hostPlacementPrefs& saved)
{
    InterfacePtr<IPDFPlacePrefs> prefs = QueryHostPlacePrefs();
    if (!prefs)
        return;
    prefs->SetPageNumber(saved.pageNumber);
    prefs->SetCrop(saved.hostCrop);
    prefs->SetTransparentBackground(saved.transparentBackground);
}
