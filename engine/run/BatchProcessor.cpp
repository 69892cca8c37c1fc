// The main plug-in's copy of the batch processor (see BatchProcessor.h), with
// its progress keys, the tracked-file calls of the engine's document watch
// and the responder that hears the batch's documents open, save and close.
#include "engine/run/BatchProcessor.h"

#include "engine/shell/EngineState.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/IResponder.h"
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

class KRLBatProcDocWatchServiceProvider : public CServiceProvider {
public:
    explicit KRLBatProcDocWatchServiceProvider(IPMUnknown* boss) : CServiceProvider(boss) {}

    ServiceID GetServiceID() const override { return kBeforeNewDocSignalResponderService; }
    void GetServiceIDs(std::vector<ServiceID>& ids) const override
    {
        for (uint32 id = kBeforeNewDocSignalResponderService.Get(); id <= kAfterCloseDocSignalResponderService.Get();
             ++id)
            ids.push_back(ServiceID(id));
    }
};
CREATE_PMINTERFACE(KRLBatProcDocWatchServiceProvider, kKRLBatProcDocWatchServiceProviderImpl);

class KRLBatProcDocWatchResponder : public CResponder {
public:
    explicit KRLBatProcDocWatchResponder(IPMUnknown* boss) : CResponder(boss) {}

    void Respond(ISignalMgr* signalMgr) override
    {
        if (!signalMgr)
            return;
        InterfacePtr<IDocumentSignalData> data(signalMgr, IID_IDOCUMENTSIGNALDATA);
        if (!data)
            return;
        KRLBatchProcessor::OnDocumentSignal(signalMgr->GetServiceID(), data->GetDocument(), data->GetFile());
    }
};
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
