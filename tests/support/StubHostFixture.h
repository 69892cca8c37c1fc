// For the engine's unit tests: the host stand-in started in the test's own
// process with the busstubs test plug-in only, so that the engine's helpers
// linked into the test send their requests through the real session to the
// stand-in receivers. A fresh base folder per test; the engine's strings
// registered; alert state reset.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/ModuleBus.h"
#include "tests/support/FoundationTestFolders.h"
#include "tests/support/HostFixture.h"

namespace foundation_test {

class StubHost : public test_support::BusStubsHost {
protected:
    StubHost() : BusStubsHost("f9-host") {}
    void SetUp() override;
    void TearDown() override;

    const fs::path& base = root;
};

}   // namespace foundation_test
