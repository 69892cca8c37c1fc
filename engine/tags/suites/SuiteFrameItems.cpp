// The item helpers of the frame suite: the key change of frame links.
#include <cstring>

#include "common/ModelInterfaces.h"
#include "engine/pages/HeronSort.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/tags/suites/SuiteFrameParts.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/mac/MacMemory.h"

// Rewrites frame link keys depth first: the item's own link, then its children. A failed write
// ends the whole walk with 1, and links written before it keep the new key. The other helper
// writes a found value into bytes 4 to 7 of a heron tag.
int32 ChangeKeysOfItem(IHierarchy* item, ConstStringPtr newKey, int32* changedCount)
{
    IDataBase* db = GetDataBase(item);
    const UID uid = GetUID(item);
    if (!db || !newKey)
        return 0;
    dbLinkRec link;
    std::memset(&link, 0, sizeof(link));
    if (GetFrameLinkRecord(db, uid, &link) == 0 && link.readStatus == 0) {
        // Byte 0 holds the length: a 70-character key is cut to n = 64.
        const uint8 n = newKey[0] > 64 ? 64 : newKey[0];
        link.key[0] = n;
        std::memcpy(link.key + 1, newKey + 1, n);
        const int16 err = SetFrameLinkRecord(db, uid, &link);
        // Freed before err is tested, so the failing path does not leak it.
        if (link.auxKeyData)
            DisposeHandle(link.auxKeyData);
        if (err != 0)
            return 1;
        if (changedCount)
            ++*changedCount;
    }
    for (int32 i = 0; i < item->GetChildCount(); ++i) {
        InterfacePtr<IHierarchy> child(item->QueryChild(i));
        if (child)
            if (const int32 err = ChangeKeysOfItem(child, newKey, changedCount))
                return err;
    }
    return 0;
}

void SetHeronFound(heronTagRec* tag, int32 found)
{
    if (tag)
        std::memcpy(tag->bytes + 4, &found, sizeof(found));
}
