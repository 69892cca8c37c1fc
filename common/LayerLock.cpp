// The layer unlocked for a walk (see LayerLock.h).
#include "common/LayerLock.h"

#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/IImportFileCmdData.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/UIDRef.h"

namespace {

ErrorCode SetLayerLocked(IDataBase* db, UID layer, bool16 locked)
{
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kLockLayerCmdBoss));
    InterfacePtr<IBoolData> data(cmd, IID_IBOOLDATA);
    if (!cmd || !data)
        return kFailure;
    data->Set(locked);
    cmd->SetItemList(UIDList(UIDRef(db, layer)));
    return CmdUtils::ProcessCommand(cmd);
}

}  // namespace

LayerUnlock::LayerUnlock(IDataBase* db, UID layer) : fDB(db), fLayer(layer)
{
    // The layer's earlier state is not looked up, so this is meant for locked layers only: one
    // that was already unlocked would end up locked.
    fUnlocked = SetLayerLocked(db, layer, 0) == kSuccess;
}

LayerUnlock::~LayerUnlock()
{
    // Locks again only if the unlocking succeeded. The database pointer must still be valid here.
    if (fUnlocked)
        SetLayerLocked(fDB, fLayer, 1);
}
