// Verification of assets by placing them. When the engine collects a run's
// assets (pictures and PDFs named by the data), it checks each one by really
// placing it into a frame of a scratch document: an asset that the host
// cannot import is damaged. The scratch document is opened by the first
// verification and closed when the collection is done.
//
// States: closed (no scratch document; also at load time) -> open on the
// first VerifyAssetFile -> closed by CloseAssetCheckDocument; the next
// verification opens a new one.
#pragma once

#include "platform/sdk/IDFile.h"
#include "platform/sdk/UIDRef.h"

constexpr int16 kAssetFileMissing = -43;
constexpr int16 kAssetNoScratchDocument = -1;

// -43 when the file does not exist (nothing is opened), -1 when no scratch
// document or frame could be made, else PlaceFileInFrame's result for the
// asset in the scratch frame: 0 placed, 1001 the host could not import it,
// 1002 a PDF whose first page was not placed, or another failure of the
// placement. Each asset replaces the previous one.
int16 VerifyAssetFile(const IDFile& file);
// Makes the scratch document (one 612 x 792 page) and its 144 x 144 frame at
// the page's top-left corner, and remembers both.
void OpenAssetCheckDocument();
// Closes the scratch document without saving; nothing when none is open.
void CloseAssetCheckDocument();
// The scratch document and frame (invalid while closed).
UIDRef GetAssetCheckDocument();
UIDRef GetAssetCheckFrame();
// Called by the end of a merge run; has no effect.
void ResetMergeTargetRef(IDataBase* db, UID uid);
