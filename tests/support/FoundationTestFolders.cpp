// Private host folders and the engine's strings and alert state for the
// engine's unit tests (see FoundationTestFolders.h). This file calls the
// engine: a test program takes it from the library only when it uses it, and
// then links the engine's objects too.
#include "tests/support/FoundationTestFolders.h"

#include "engine/shell/Alerts.h"
#include "engine/shell/EngineStrings.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/StringTables.h"
#include "tests/support/HostFixture.h"

namespace foundation_test {

void RegisterEngineStrings()
{
    size_t count = 0;
    const StringTableEntry* table = GetEngineStringTable(&count);
    StringTables::Register(table, count);
}

void ResetEngineAlerts()
{
    RegisterEngineStrings();
    test_support::QuietAlerts();
    CAlert::SetShowAlerts(1);
    ResetAlertState();
}

void FoundationFolders::SetUp()
{
    root = test_support::FreshTestFolder("e2");
    test_support::SetUpHostFolders(root);
    ResetEngineAlerts();
}

void FoundationFolders::TearDown()
{
    ResetAlertState();
    AlertLog::Clear();
    test_support::TearDownHostFolders(root);
}

}   // namespace foundation_test
