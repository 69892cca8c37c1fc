// The document-watch observer on the session. The host keeps no document
// list to attach to yet, so attaching only records that the observer is
// attached; attaching twice or detaching when detached changes nothing.
#include "engine/foundation/DocWatch.h"

#include "platform/sdk/CPMUnknown.h"

namespace {

class VXCVDocWatchObserver : public CPMUnknown<IVXCVDocWatchObserver> {
public:
    explicit VXCVDocWatchObserver(IPMUnknown* boss) : CPMUnknown<IVXCVDocWatchObserver>(boss) {}

    void AutoAttach() override { fAttached = true; }
    void AutoDetach() override { fAttached = false; }

private:
    bool fAttached = false;
};
CREATE_PMINTERFACE(VXCVDocWatchObserver, kVXCVDocWatchObserverImpl);

}  // namespace
