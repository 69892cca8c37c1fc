// The rules plug-in's document watch: its observer (on the session) is on
// the application's document list after a new and after an opened document,
// and leaves it once no document is open.
#include "rules/tests/RulebookHost.h"

#include "platform/sdk/IObserver.h"
#include "platform/sdk/ISession.h"

using namespace rules_test;

namespace {

constexpr PMIID kObserverIID = 0xE6307;     // on the session
constexpr PMIID kObserverOwnIID = 0xE6309;  // what it attaches as

using RulesDocWatch = RulebookHost;

TEST_F(RulesDocWatch, TheObserverJoinsTheDocumentListWithANewOrAnOpenedDocument)
{
    const auto attached = [] { return test_support::DocumentListObserverAttached(kObserverIID, kObserverOwnIID); };
    UIDRef doc;
    ASSERT_EQ(host::NewDocument(&doc), kSuccess);
    EXPECT_TRUE(attached());

    const IDFile file((root / "doc.json").string());
    ASSERT_EQ(host::SaveDocumentAs(doc, file), kSuccess);
    ASSERT_EQ(host::CloseDocument(doc), kSuccess);
    InterfacePtr<IObserver> observer(GetExecutionContextSession(), kObserverIID);
    ASSERT_TRUE(observer);
    observer->AutoDetach();   // no document is open: it leaves the list
    ASSERT_FALSE(attached());
    ASSERT_EQ(host::OpenDocument(file, &doc), kSuccess);
    EXPECT_TRUE(attached());
}

}  // namespace
