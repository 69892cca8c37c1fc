// Report entries (see ReportEntries.h). No section is begun in this build, so
// there is never a current one.
#include "engine/reports/ReportEntries.h"

bool HasReportEntries() { return false; }

int16 ReportTextLinkMerge(const dbLinkRec* link, int16 changeMark, const uint8* oldText, int32 oldLength,
                          const uint8* newText, int32 newLength, int16 mergeStatus, const void* itemTag,
                          ConstStr255Param pageName, uint8 flagUnused, uint8 locked, uint8 matchByPairs,
                          Handle pairData, int32 ownerA, int32 ownerB, const void* itemRef, uint8 keyCaseSensitive,
                          int16 status)
{
    if (status != 0 || !link || !HasReportEntries())
        return status;
    (void)changeMark, (void)oldText, (void)oldLength, (void)newText, (void)newLength, (void)mergeStatus;
    (void)itemTag, (void)pageName, (void)flagUnused, (void)locked, (void)matchByPairs, (void)pairData;
    (void)ownerA, (void)ownerB, (void)itemRef, (void)keyCaseSensitive;
    return 0;
}

int16 ReportFrameLinkMerge(const dbLinkRec* link, int16 changeMark, ConstStr255Param oldPath,
                           ConstStr255Param newPath, int16 mergeStatus, int16 pictureStatus, const void* itemTag,
                           ConstStr255Param pageName, uint8 flagUnused, uint8 locked, uint8 matchByPairs,
                           Handle pairData, const void* itemRef, uint8 keyCaseSensitive, int16 status)
{
    if (status != 0 || !link || !HasReportEntries())
        return status;
    (void)changeMark, (void)oldPath, (void)newPath, (void)mergeStatus, (void)pictureStatus, (void)itemTag;
    (void)pageName, (void)flagUnused, (void)locked, (void)matchByPairs, (void)pairData, (void)itemRef;
    (void)keyCaseSensitive;
    return 0;
}
