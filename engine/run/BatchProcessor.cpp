// The main plug-in's copy of the batch processor (see BatchProcessor.h), with
// its progress keys, the tracked-file calls of the engine's document watch
// and the responder that hears the batch's documents open, save and close.
#include "engine/run/BatchProcessor.h"

#include "common/DocWatchFamilies.h"
#include "engine/shell/EngineState.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

struct KRLBatchTraits {
    using Interface = IKRLBatchProcessor;
    static constexpr const char* kOpeningKey = "0x1B9D00kKRLBatProcProgressDialogOpeningItemKey";
    static constexpr const char* kProcessingKey = "0x1B9D00kKRLBatProcProgressDialogProcessingItemKey";
    static constexpr const char* kClosingKey = "0x1B9D00kKRLBatProcProgressDialogClosingItemKey";
    static constexpr const char* kCompletedKey = "0x1B9D00kKRLBatProcProgressDialogCompletedItemKey";
    static constexpr const char* kSkippedKey = "0x1B9D00kKRLBatProcProgressDialogSkippedItemKey";
    static constexpr bool kHasResponder = true;
    static void TrackFile(const IDFile& file) { SetTrackedDocumentFile(file); }
    static void ClearTrackedFile() { ClearTrackedDocumentFile(); }
};

using KRLBatchProcessor = batch::Processor<KRLBatchTraits>;
CREATE_PMINTERFACE(KRLBatchProcessor, kKRLBatchProcessorImpl);

// Its own responder: the batch hears its documents open, save and close.
struct KRLBatProcDocWatch {
    static std::vector<ServiceID> Signals() { return doc_watch::AllDocumentSignals(); }
    static void Respond(ServiceID signal, const UIDRef& document, const IDFile& file)
    {
        KRLBatchProcessor::OnDocumentSignal(signal, document, file);
    }
};

using KRLBatProcDocWatchServiceProvider = PluginDocWatchServiceProvider<KRLBatProcDocWatch>;
using KRLBatProcDocWatchResponder = PluginDocWatchResponder<KRLBatProcDocWatch>;
CREATE_PMINTERFACE(KRLBatProcDocWatchServiceProvider, kKRLBatProcDocWatchServiceProviderImpl);
CREATE_PMINTERFACE(KRLBatProcDocWatchResponder, kKRLBatProcDocWatchResponderImpl);

}  // namespace

void AddBatchProcessorClasses(PlugInInfo& info)
{
    info.DefineClass(kKRLBatProcDocWatchResponderBoss, kInvalidClass,
                     {{IID_IK2SERVICEPROVIDER, kKRLBatProcDocWatchServiceProviderImpl},
                      {IID_IRESPONDER, kKRLBatProcDocWatchResponderImpl}});
}

void SetBatchProgressHook(batch::ProgressHook hook)
{
    KRLBatchProcessor::Get().progress = hook ? hook : &batch::IgnoreBatchProgress;
}

void SetBatchStateHook(batch::StateHook hook) { KRLBatchProcessor::Get().stateHook = hook; }
