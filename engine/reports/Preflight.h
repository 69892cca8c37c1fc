// The preflight asset list of the engine: the assets a preflight run found,
// kept until the next run or shut-down. Each asset object keeps the page
// items that are clones of it and a flag for them.
#pragma once

#include <vector>

#include "platform/sdk/K2Types.h"
#include "platform/sdk/UIDRef.h"

struct PreflightAsset {
    int16 flag = 0;
    UIDList clones;   // items of one document
};

// The engine's list; empty until a preflight run fills it.
std::vector<PreflightAsset>& GetPreflightList();
// Disposes of the preflight asset list and the collecting list of
// PreflightAssetList.h, whatever the status (shut-down, a session's start,
// a run's preparation); answers the status unchanged.
int16 FreePreflightList(int16 status);
// The flag of the first asset whose clone list holds the item of the
// database; 0 when there is none.
int16 FindPreflightObjectOfClone(IDataBase* db, UID item);
