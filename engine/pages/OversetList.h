// The overset-text report list: while a merge checks tagged text frames for
// text that does not fit, each overset frame found is appended here; the
// run's report reads the list, and the end of each pass and of the run
// empties it. Main thread only.
#pragma once

#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMString.h"

class IDataBase;

struct oversetTextRec {
    IDataBase* database = nullptr;
    UID uid = kInvalidUID;
    PMString text;       // the start of the overset story, as the caller gave it
    uint8 linked = 0;    // the frame carries a link
    uint8 status = 0;    // the caller's status byte
    int32 page = 0;      // page index plus 1
};

// Appends a copy of the values; null pointers give 0.
void AddOversetTextEntry(IDataBase* db, UID uid, const PMString& text, const uint8* linked, const uint8* status,
                         const int32* page);
// Destroys the entries' texts and sets the count to 0; the capacity stays.
void ClearOversetTextList();

int32 GetOversetTextCount();
int32 GetOversetTextCapacity();
// The entry at a position; null outside the list.
const oversetTextRec* GetOversetTextEntry(int32 index);
