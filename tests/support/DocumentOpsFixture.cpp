// The document-operations host (see DocumentOpsFixture.h).
#include "tests/support/DocumentOpsFixture.h"

namespace docops_test {

void DocumentOps::SetUp()
{
    BusStubsHost::SetUp();
    ASSERT_TRUE(StartHost({"slugtags.so", "busstubs.so"}));
    ASSERT_TRUE(FindStubs());
    host::NewDocumentOptions options;
    options.pageCount = 3;
    ASSERT_EQ(host::NewDocument(&doc, options), kSuccess);
    db = doc.db;
    document = InterfacePtr<IDocument>(host::QueryDocument(doc));
    ASSERT_TRUE(document);
}

void DocumentOps::TearDown()
{
    document = InterfacePtr<IDocument>();
    BusStubsHost::TearDown();
}

}  // namespace docops_test
