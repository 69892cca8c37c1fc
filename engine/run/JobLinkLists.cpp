// The job link lists (see JobLinkLists.h).
#include "engine/run/JobLinkLists.h"

#include "platform/mac/MacMemory.h"

namespace {

Ptr gJobLinkList = nullptr;
Ptr gJobLinkIndex = nullptr;
Ptr gSavedJobLinkList = nullptr;
Ptr gSavedJobLinkIndex = nullptr;

void Replace(Ptr& list, Ptr fresh)
{
    if (list)
        DisposePtr(list);
    list = fresh;
}

}  // namespace

int16 AllocJobLinkLists(int16 status)
{
    if (status != 0)
        return status;
    Replace(gJobLinkList, NewPtr(0));
    Replace(gJobLinkIndex, NewPtr(0));
    Replace(gSavedJobLinkList, NewPtr(0));
    Replace(gSavedJobLinkIndex, NewPtr(0));
    return status;
}

int16 FreeJobLinkLists(int16 status)
{
    Replace(gJobLinkList, nullptr);
    Replace(gJobLinkIndex, nullptr);
    Replace(gSavedJobLinkList, nullptr);
    Replace(gSavedJobLinkIndex, nullptr);
    return status;
}

Ptr GetJobLinkList() { return gJobLinkList; }
Ptr GetJobLinkIndex() { return gJobLinkIndex; }
Ptr GetSavedJobLinkList() { return gSavedJobLinkList; }
Ptr GetSavedJobLinkIndex() { return gSavedJobLinkIndex; }
