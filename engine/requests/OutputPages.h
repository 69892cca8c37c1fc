// The pages of an output job: the pages of the job link index that go to the
// output, and the deletion of pages that received no record.
#pragma once

#include "platform/sdk/K2Types.h"

class IDataBase;

// After the last pass of a build: deletes the pages of the page sets that
// received no record (never page set 0, nor an omitted one). Answers the
// status, or 326 when the document cannot be reached.
//
// First form: deletes nothing; answers the status.
int16 DeleteUnusedPages(IDataBase* db, UID document, int16 status);
