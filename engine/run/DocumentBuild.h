// Document building: the job document's template pages duplicated page set
// by page set, each page recorded in the job link index, and a saved copy of
// the link lists that later passes, which start again from a fresh copy of
// the document, restore. The dispatcher's passes and an output driver's
// merge-document step (573) both build through here.
#pragma once

#include "platform/sdk/K2Types.h"
#include "platform/sdk/UIDRef.h"

// Each takes the status last and answers it at once when it is not 0.

// Copies the job link lists and their counts into the saved copies.
int16 SnapshotJobLists(int16 status);
// Empties the job link lists for the document: with one, the template page
// count becomes its page count.
int16 ResetJobLists(IDataBase* db, UID document, int16 status);
// Builds page sets until the job link list holds passCount of them. No
// document: 0, nothing built.
int16 BuildDocument(IDataBase* db, UID document, bool timed, bool showProgress, bool copySections,
                    bool removeMergedMontages, bool preparePages, int16 status);
// Turns the smart tags of the document's stories into links; the walker's
// status.
int32 ConvertDocumentSmartTags(const UIDRef& document);
// Prepares the text frames and stories of the document for reusable output.
void OptimizeDocument(IDataBase* db, UID document);

// Prepares the job document for the next pass (page sets built, merged
// group pictures removed when asked). Answers the status.
//
// First form: builds nothing, so a pass works on the job document's own
// pages; a non-zero status is answered unchanged.
int16 PrepareMergePass(bool removeMergedGroupPictures, int16 status);
