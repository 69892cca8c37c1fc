// A host with the real main plug-in and the busstubs receivers loaded, as the
// module-bus and request tests need it: a fresh base folder, the virtual
// clock, and the stubs' controls looked up in the plug-in.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "tests/support/HostFixture.h"

namespace bus_test {

namespace fs = std::filesystem;

class HostBus : public test_support::BusStubsHost {
protected:
    HostBus() : BusStubsHost("e3b-bus") {}

    // The plug-in files to load; the default is the main plug-in and the stubs.
    virtual std::vector<std::string> PlugInFiles() const { return {"vdpcore.so", "busstubs.so"}; }

    void SetUp() override
    {
        BusStubsHost::SetUp();
        ASSERT_TRUE(StartHost(PlugInFiles()));
        if (test_support::PlugInSymbol(host, nullptr, "BusStubsReset")) {
            ASSERT_TRUE(FindStubs());
        }
    }

    const fs::path& base = root;
};

}  // namespace bus_test
