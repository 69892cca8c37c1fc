// The document-operations host (see DocumentOpsFixture.h).
#include "tests/support/DocumentOpsFixture.h"

namespace docops_test {

void DocumentOps::SetUp()
{
    BusStubsHost::SetUp();
    ASSERT_TRUE(StartHost({"slugtags.so", "busstubs.so"}));
    // FindStubs searches the loaded plug-ins, so it follows StartHost; SetRules later calls
    // through the setAnswer pointer it fills.
    ASSERT_TRUE(FindStubs());
    ASSERT_TRUE(NewHostDocument(3));
}

void DocumentOps::TearDown()
{
    ReleaseHostDocument();
    BusStubsHost::TearDown();
}

}  // namespace docops_test
