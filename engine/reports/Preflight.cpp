// The preflight asset list. A preflight run fills it; the merge asks it
// which placed items are clones of a preflight asset.
#include "engine/reports/Preflight.h"

std::vector<PreflightAsset>& GetPreflightList()
{
    static std::vector<PreflightAsset> list;
    return list;
}

int16 FindPreflightObjectOfClone(IDataBase* db, UID item)
{
    for (const PreflightAsset& asset : GetPreflightList())
        if (asset.clones.GetDataBase() == db && asset.clones.Location(item) >= 0)
            return asset.flag;
    return 0;
}
