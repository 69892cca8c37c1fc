// The busstubs-only host of the engine's unit tests (see StubHostFixture.h).
// Calls the engine, like FoundationTestFolders.cpp.
#include "tests/support/StubHostFixture.h"

#include "engine/shell/Alerts.h"

namespace foundation_test {

void StubHost::SetUp()
{
    BusStubsHost::SetUp();
    ASSERT_TRUE(StartHost({"busstubs.so"}, {VDP_TEST_PLUGIN_DIR}));
    ASSERT_TRUE(FindStubs());
    ResetEngineAlerts();
}

void StubHost::TearDown()
{
    ResetAlertState();
    BusStubsHost::TearDown();
}

}   // namespace foundation_test
