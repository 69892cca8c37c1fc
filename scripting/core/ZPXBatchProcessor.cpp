// The scripting plug-in's copy of the batch processor (common/BatchProcessor.h),
// under its own IDs and progress keys. It tells nobody which file it opens and
// has no responder of its own: the host's open and close have finished when
// they return, so the machine moves on at once.
#include "common/BatchProcessor.h"
#include "scripting/core/ScriptingIDs.h"

namespace {

class IZPXBatchProcessor : public IBatchProcessor {};

struct ZPXBatchTraits {
    using Interface = IZPXBatchProcessor;
    static constexpr const char* kOpeningKey = "0x12d800kZPXBatProcProgressDialogOpeningItemKey";
    static constexpr const char* kProcessingKey = "0x12d800kZPXBatProcProgressDialogProcessingItemKey";
    static constexpr const char* kClosingKey = "0x12d800kZPXBatProcProgressDialogClosingItemKey";
    static constexpr const char* kCompletedKey = "0x12d800kZPXBatProcProgressDialogCompletedItemKey";
    static constexpr const char* kSkippedKey = "0x12d800kZPXBatProcProgressDialogSkippedItemKey";
    static constexpr bool kHasResponder = false;
    static void TrackFile(const IDFile&) {}
    static void ClearTrackedFile() {}
};

using ZPXBatchProcessor = batch::Processor<ZPXBatchTraits>;
CREATE_PMINTERFACE(ZPXBatchProcessor, scripting_ids::kBatchProcessorImpl);

}  // namespace
