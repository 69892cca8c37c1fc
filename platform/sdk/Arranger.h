// The host's stacking order of page items (Arranger): an item lies behind
// another when, from the spread down, its chain of child positions (spread
// layer in layer order, then item in its parent, back first) comes first.
// Items of different spreads are ordered by their spreads' UIDs.
//
//   kSendBackwardCmdBoss: item list page items; each moves one place back
//     among its parent's children. Fails for an empty list or an item that is
//     already its parent's backmost child.
//   kMoveToChildIndexCmdBoss: item list one page item; data IID_IINTDATA:
//     the index it takes among its parent's children (0 the backmost),
//     counted after it left its old place. Fails for another list, an index
//     outside the children or an item that lies directly in a spread.
#pragma once

#include <algorithm>
#include <vector>

#include "HostIDs.h"
#include "IDataBase.h"
#include "IHierarchy.h"
#include "InterfacePtr.h"
#include "UIDRef.h"

namespace Arranger {

// The item's spread followed by its child positions from the spread down.
inline std::vector<int32> StackingKey(IDataBase* db, UID item)
{
    std::vector<int32> key;
    UID at = item;
    for (int guard = 0; guard < 256 && db && at != kInvalidUID; ++guard) {
        InterfacePtr<IHierarchy> h(db, at, IID_IHIERARCHY);
        InterfacePtr<IHierarchy> parent(h ? h->QueryParent() : nullptr);
        if (!parent) {
            key.push_back(int32(at));
            break;
        }
        key.push_back(parent->GetChildIndex(at));
        at = h->GetParentUID();
    }
    std::reverse(key.begin(), key.end());
    return key;
}

// True when a lies behind b.
inline bool16 IsLessThan(const UIDRef& a, const UIDRef& b)
{
    if (a.GetDataBase() != b.GetDataBase())
        return 0;
    return StackingKey(a.GetDataBase(), a.GetUID()) < StackingKey(b.GetDataBase(), b.GetUID()) ? 1 : 0;
}

inline void SortItemsBackToFront(UIDList& items)
{
    IDataBase* db = items.GetDataBase();
    std::vector<std::pair<std::vector<int32>, UID>> keyed;
    for (UID uid : items)
        keyed.emplace_back(StackingKey(db, uid), uid);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    UIDList sorted(db);
    for (const auto& k : keyed)
        sorted.Append(k.second);
    items = sorted;
}

}  // namespace Arranger
