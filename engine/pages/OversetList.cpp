// The overset-text report list. The array grows as the host's vectors do:
// capacity 8 at first, then half again (rounded down) until the entry fits,
// so a report of many frames does not reallocate on every entry.
#include "engine/pages/OversetList.h"

#include <memory>

namespace {

struct OversetList {
    std::unique_ptr<oversetTextRec[]> entries;
    int32 count = 0;
    int32 capacity = 0;

    void Reserve(int32 needed)
    {
        if (needed <= capacity)
            return;
        int32 next = capacity == 0 ? 8 : capacity;
        while (next < needed)
            next += next / 2;
        auto grown = std::make_unique<oversetTextRec[]>(size_t(next));
        for (int32 i = 0; i < count; ++i)
            grown[i] = std::move(entries[i]);
        entries = std::move(grown);
        capacity = next;
    }
};

// Constructed empty when the plug-in loads, destroyed when it unloads.
OversetList gOversetList;

}   // namespace

void AddOversetTextEntry(IDataBase* db, UID uid, const PMString& text, const uint8* linked, const uint8* status,
                         const int32* page)
{
    gOversetList.Reserve(gOversetList.count + 1);
    oversetTextRec& e = gOversetList.entries[gOversetList.count++];
    e.database = db;
    e.uid = uid;
    e.text = text;
    e.linked = linked ? *linked : 0;
    e.status = status ? *status : 0;
    e.page = page ? *page : 0;
}

void ClearOversetTextList()
{
    for (int32 i = 0; i < gOversetList.count; ++i)
        gOversetList.entries[i] = oversetTextRec();
    gOversetList.count = 0;
}

int32 GetOversetTextCount() { return gOversetList.count; }

int32 GetOversetTextCapacity() { return gOversetList.capacity; }

const oversetTextRec* GetOversetTextEntry(int32 index)
{
    if (index < 0 || index >= gOversetList.count)
        return nullptr;
    return &gOversetList.entries[index];
}
