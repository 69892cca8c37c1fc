// Price jobs (product mode 1, Tarifex): the current records of the record
// definition merged into existing documents in place, no building and no
// passes, with a second walk for first-occurrence links, and a merge report.
// A job prices either the session's price document or a batch of document
// files through the batch processor, whose item callback prices each file
// it opens. The engine's idle task calls StepPriceJob on every tick, just
// before the merge dispatcher.
//
//   price start (562) ─► requested ─► (tick) running ─┬─ one document: priced on that tick ─┐
//                                                    └─ batch: one step a tick until done ─┴─► idle
//
// The job ends with every price flag clear and the price session state 0.
#pragma once

#include "engine/run/BatchProcessor.h"
#include "platform/mac/MacTypes.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/UIDRef.h"

// The price job's flags (engine globals).
struct priceJobFlags {
    uint8 requested = 0;
    uint8 running = 0;
    uint8 batch = 0;
    uint8 heronSort = 0;
    uint8 reportWritten = 0;
    // The visitors' page range of a price walk (1-based; 0, 0 all pages).
    int32 firstPage = 0;
    int32 lastPage = 0;
};
priceJobFlags& GetPriceJobFlags();

// Settings the price job reads.
constexpr int32 kPrefsPriceScope = 19918;         // byte: walk the price scope (walker scope 2)
constexpr int32 kPrefsHeronData = 19989;          // byte
constexpr int32 kPrefsPriceSaveCopy = 20275;      // byte 1: a priced batch file is saved as a copy
constexpr int32 kPrefsPriceCopySuffix = 20276;    // Str7 ".P"
constexpr int32 kPrefsPriceCopySuffixSize = 8;
constexpr int32 kPrefsBatchOpenOption = 20284;    // byte 0: open a layout window for each file
constexpr int32 kPrefsPriceIndexSwitch = 20292;   // byte 0
constexpr int32 kPrefsPriceIndexValue = 20286;    // int16 2
constexpr int32 kPrefsPriceDataOption = 20288;    // int32 1
constexpr int32 kPrefsPriceRedraw = 3151;         // byte

// Results of a priced document, as error-string numbers in the report.
constexpr int16 kPriceNoDocument = 94;
constexpr int16 kPriceNoDefinition = 109;
constexpr int16 kPriceCopyNotSaved = 118;
constexpr int16 kPriceCancelled = 307;
constexpr int16 kPriceMissingDefinitionAlert = 64;

int16 StepPriceJob(int16 status);

// Prices one document: the passes by the merge order in one command
// sequence, then the report body and the exception list. *priced is 1 when
// the passes' error code is not negative. Answers the engine status when
// set, else the report's.
int16 PriceDocument(const UIDRef& document, ConstStr255Param dataFileName, int16 reportNow, int16* cancel,
                    int16* priced, int16 status);

// The path of the priced copy: the suffix goes before the last '.' of the
// file's name (never of a folder's), or at the end of a name without one.
// False (and nothing written) for an empty suffix: the copy would overwrite
// the source.
bool PricedCopyPath(const IDFile& source, ConstStr255Param suffix, IDFile* copy);

// The batch item callback of the price job.
class VXCVProcessDocCallback : public IKRLBatchItemCallback {
public:
    int32 ProcessItem(const IDFile& file, IDataBase* database, UID document, bool16 isLast, int16* cancel) override;
};
