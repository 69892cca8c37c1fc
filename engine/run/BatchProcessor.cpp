// The batch processor's ownership. Its state is module-level: one batch per
// plug-in, whichever session object answers for it.
#include "engine/run/BatchProcessor.h"

#include "platform/sdk/CPMUnknown.h"

namespace {

int32 gOwnerID = 0;   // 0: no owner
PMString gOwnerName;

class KRLBatchProcessor : public CPMUnknown<IKRLBatchProcessor> {
public:
    explicit KRLBatchProcessor(IPMUnknown* boss) : CPMUnknown<IKRLBatchProcessor>(boss) {}

    int32 SetOwner(int32 owner, const PMString& name) override
    {
        gOwnerID = owner;
        gOwnerName = name;
        return 0;
    }

    // The argument is not compared: whoever clears, clears.
    int32 ClearOwner(int32 owner) override
    {
        gOwnerID = 0;
        gOwnerName.Clear();
        return 0;
    }

    bool16 IsOwner(int32 owner) override { return owner == gOwnerID; }
};
CREATE_PMINTERFACE(KRLBatchProcessor, kKRLBatchProcessorImpl);

}  // namespace
