// Request 623 in the host: the main plug-in's action performed through the
// application's action manager on the selection that is set, at a point
// outside any view; with nothing selected there is no selection to perform
// it on and the request answers -1.
#include <vector>

#include "common/ModuleBus.h"
#include "platform/host/Documents.h"
#include "platform/host/Selections.h"
#include "platform/sdk/IActionManager.h"
#include "tests/support/DataSourceHost.h"
#include "tests/support/FixtureDocuments.h"
#include "tests/support/ScriptRequests.h"

namespace {

using namespace engine_host_test;

using test_support::SendAsScripting;

class PluginActionHost : public DataSourceHost, public test_support::LayoutDocument {
protected:
    void SetUp() override
    {
        DataSourceHost::SetUp();
        ASSERT_NE(StartWithDefinition(RowsDefinitions(), "Rows", {"slugtags.so", "busstubs.so"}), nullptr);
        ASSERT_TRUE(NewLayoutDocument());
        hostsdk::ClearPerformedActions();
    }
    void TearDown() override
    {
        host::selection::Clear();
        host::CloseAllDocuments();
        DataSourceHost::TearDown();
    }
    int16 Invoke()
    {
        ModuleRequest request(623);
        EXPECT_EQ(request.Send(&SendAsScripting, kCorvaneModuleCode), 0);
        return int16(request.ReplyResult());
    }
};

TEST_F(PluginActionHost, TheActionRunsOnTheSelectionThatIsSet)
{
    EXPECT_EQ(Invoke(), -1) << "nothing selected";
    EXPECT_TRUE(hostsdk::PerformedActions().empty());

    const UID second = NewFrame(0, PMRect(200, 200, 300, 300));
    host::selection::SelectItems(db, {frame, second});
    EXPECT_EQ(Invoke(), 0);
    const std::vector<PerformedActionRecord> done = hostsdk::PerformedActions();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].action, ActionID(0x1B9B1D));
    EXPECT_EQ(done[0].point, PMPoint(-32767, -32767));
    EXPECT_TRUE(done[0].hadSelection);
    EXPECT_EQ(done[0].db, db);
    EXPECT_EQ(done[0].items, (std::vector<UID>{frame, second}));
}

}  // namespace
