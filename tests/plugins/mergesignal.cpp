// A test plug-in that gives the session's workspace the merge-active signal
// interface (0x1B9D04), which no plug-in of the suite provides, and writes
// each start and end it hears to a journal that the test reads through
// MergeSignalJournal().
#include <string>

#include "engine/shell/EngineState.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/IPlugIn.h"

namespace {

std::string gJournal;

constexpr ImplementationID kMergeSignalImpl = 0x790001;

class MergeSignal : public CPMUnknown<IVXCVMergeActiveSignal> {
public:
    explicit MergeSignal(IPMUnknown* boss) : CPMUnknown<IVXCVMergeActiveSignal>(boss) {}
    void MergeStarted() override { gJournal += "started;"; }
    void MergeEnded() override { gJournal += "ended;"; }
};
CREATE_PMINTERFACE(MergeSignal, kMergeSignalImpl);

class MergeSignalPlugIn : public IPlugIn {
public:
    MergeSignalPlugIn()
    {
        fInfo.name = "mergesignal";
        fInfo.prefix = 0x790000;
        fInfo.AddIn(kWorkspaceBoss, {{IID_IVXCVMERGEACTIVESIGNAL, kMergeSignalImpl}});
    }
    const PlugInInfo& GetInfo() const override { return fInfo; }

private:
    PlugInInfo fInfo;
};

}  // namespace

extern "C" IPlugIn* GetPlugIn()
{
    gJournal.clear();
    static MergeSignalPlugIn plugIn;
    return &plugIn;
}

// What the signal heard since the plug-in loaded, oldest first.
extern "C" const char* MergeSignalJournal() { return gJournal.c_str(); }
