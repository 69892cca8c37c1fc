// The plug-in stand-in and the fixture of the document tests.
#include "DocumentTestSupport.h"

#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IResponder.h"
#include "tests/support/HostFixture.h"

namespace testdoc {

namespace {

// Streams a 4-byte version, the text length and bytes: deliberately not the
// host's field layout, so the document file must keep it as opaque bytes.
int32 gLiveTagData = 0;

// One implementation serves both frames and the document workspace; SetUp registers it under a
// different interface ID for each.
class TestTagData : public CPMUnknown<ITestTagData> {
public:
    // Constructor and destructor keep the count that LiveTagData reports, so an instance that is
    // never freed stays visible there.
    explicit TestTagData(IPMUnknown* boss) : CPMUnknown<ITestTagData>(boss) { ++gLiveTagData; }
    ~TestTagData() override { --gLiveTagData; }
    std::string Get() const override { return fValue; }
    void Set(const std::string& v) override
    {
        // Must come before the assignment, while fValue still holds the old text; afterwards the
        // previous state could no longer be captured.
        PreDirty();
        fValue = v;
    }
    // One body both reads and writes, so the two directions cannot differ in field order. Writing
    // "changed" transfers the version, the length 7 and then 7 bytes; when reading, the same calls
    // overwrite version and n.
    void ReadWrite(IPMStream* s, ImplementationID)
    {
        int32 version = 7;
        s->XferInt32(version);
        int32 n = int32(fValue.size());
        s->XferInt32(n);
        // The string gets its size before the transfer because XferByte fills its storage
        // directly. A length that is zero, negative or at least 1048576 gives an empty string, and
        // then no bytes are transferred.
        if (s->IsReading())
            fValue.assign(size_t(n > 0 && n < (1 << 20) ? n : 0), '\0');
        if (!fValue.empty())
            s->XferByte(reinterpret_cast<uchar*>(fValue.data()), int32(fValue.size()));
    }

private:
    std::string fValue;
};
CREATE_PERSIST_PMINTERFACE(TestTagData, kTestTagDataImpl);

class TestProvider : public CServiceProvider {
public:
    explicit TestProvider(IPMUnknown* boss) : CServiceProvider(boss) {}
    ServiceID GetServiceID() const override { return kBeforeNewDocSignalResponderService; }
    void GetServiceIDs(std::vector<ServiceID>& ids) const override
    {
        // Both ends are included, which makes 17 services, from the first signal of a new document
        // (3594) to the last of a close (3610).
        for (uint32 id = 3594; id <= 3610; ++id)
            ids.push_back(id);
    }
};
CREATE_PMINTERFACE(TestProvider, kTestProviderImpl);

class TestResponder : public CResponder {
public:
    explicit TestResponder(IPMUnknown* boss) : CResponder(boss) {}
    // Copies what the signal carries into a record at once, since the document may be closed by
    // the time a test looks.
    void Respond(ISignalMgr* mgr) override
    {
        InterfacePtr<IDocumentSignalData> data(mgr, IID_IDOCUMENTSIGNALDATA);
        SignalRecord r{mgr->GetServiceID(), "", data ? data->GetFile().GetPath() : ""};
        // The first signal of new and of open comes before there is a document; docName then stays
        // empty.
        if (data && data->GetDocument().db) {
            InterfacePtr<IDocument> doc(data->GetDocument(), IID_IDOCUMENT);
            if (doc)
                r.docName = doc->GetName().GetUTF8String();
        }
        // Recorded even without data or a document, so the sequence has no gaps.
        Signals().push_back(r);
    }
};
CREATE_PMINTERFACE(TestResponder, kTestResponderImpl);

// Writes CmdControl().set into the workspace data of the item list's
// document, or fails after writing when asked to.
class TestCmd : public Command {
public:
    explicit TestCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    // Finds the document as the root object of the item list's database and writes to its
    // workspace. The run is counted before anything can fail, so runs includes failed attempts.
    void DoExecute() override
    {
        ++CmdControl().runs;
        IDataBase* db = fItemList.GetDataBase();
        InterfacePtr<IDocument> doc(db, db ? db->GetRootUID() : kInvalidUID, IID_IDOCUMENT);
        // Also covers an item list without a database, for which the lookup uses kInvalidUID.
        if (!doc) {
            ErrorUtils::PMSetGlobalErrorCode(kFailure);
            return;
        }
        UIDRef ws = doc->GetDocWorkSpace();
        InterfacePtr<ITestTagData> data(ws, IID_ITESTDOCPREFS);
        if (data)
            data->Set(CmdControl().set);
        // Set after the write, so a requested failure arrives when the data has already changed.
        if (CmdControl().fail)
            ErrorUtils::PMSetGlobalErrorCode(kFailure);
    }
    void DoNotify() override { ++CmdControl().notifies; }
    // The string is newly allocated and not kept here, so the caller takes it over.
    PMString* CreateName() override { return new PMString("Test Command"); }
};
CREATE_PMINTERFACE(TestCmd, kTestCmdImpl);

}  // namespace

// The list is created on first use and lives as long as the process, shared by responder and
// tests; SetUp has to empty it.
std::vector<SignalRecord>& Signals()
{
    static std::vector<SignalRecord> s;
    return s;
}

int32 LiveTagData() { return gLiveTagData; }

TestCmdControl& CmdControl()
{
    static TestCmdControl c;
    return c;
}

std::filesystem::path FreshDir(const std::string& name) { return test_support::FreshFolder("vdp-docs-" + name); }

void DocumentTest::SetUp()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite and test name make the folder distinct, for example
    // vdp-docs-DocumentSignalsTest-DocumentListAndFileHandler.
    fDir = FreshDir(std::string(info->test_suite_name()) + "-" + info->name());
    ASSERT_TRUE(test_support::StartHost(fHost, fDir / "base", {}, {}));
    // The stand-in plug-in's class table.
    hostsdk::DefineClass({kSplineItemBoss, kInvalidClass, {{IID_ITESTTAGDATA, kTestTagDataImpl}}, true});
    hostsdk::DefineClass({kDocWorkspaceBoss, kInvalidClass, {{IID_ITESTDOCPREFS, kTestTagDataImpl}}, true});
    // The two interfaces belong on one class: the provider names the services, the responder is
    // called for them.
    hostsdk::DefineClass({kTestResponderBoss,
                          kInvalidClass,
                          {{IID_IK2SERVICEPROVIDER, kTestProviderImpl}, {IID_IRESPONDER, kTestResponderImpl}}});
    hostsdk::DefineClass({kTestCmdBoss, kInvalidClass, {{IID_ICOMMAND, kTestCmdImpl}}});
    // A second command class ID with the same implementation, so CmdControl counts and steers
    // both.
    hostsdk::DefineClass({kCommandClass44813, kInvalidClass, {{IID_ICOMMAND, kTestCmdImpl}}});
    // Cleared last, so nothing left by an earlier test or by starting the host reaches the test
    // body.
    Signals().clear();
    CmdControl() = TestCmdControl{};
    ErrorUtils::PMResetGlobalErrorCode();
}

void DocumentTest::TearDown()
{
    // The host stops first because it closes open documents, whose files may lie in the folder
    // removed below.
    fHost.Stop();
    ErrorUtils::PMResetGlobalErrorCode();
    test_support::RemoveFolder(fDir);
}

UIDRef DocumentTest::NewDoc(int pages)
{
    host::NewDocumentOptions o;
    o.pageCount = pages;
    UIDRef doc;
    std::string why;
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; on
    // failure the test continues with whatever doc holds.
    EXPECT_EQ(host::NewDocument(&doc, o, &why), kSuccess) << why;
    return doc;
}

// Gives the document's whole state as one string, so tests can compare before and after. The
// database must be a host::Database, since the cast does not check.
std::string DocumentTest::Serialized(const UIDRef& doc)
{
    return host::SerializeDocument(*static_cast<host::Database*>(doc.db));
}

// The caller owns the returned reference and should put it in an InterfacePtr, as SetTag and Tag
// do.
ITestTagData* DocumentTest::QueryTag(IDataBase* db, UID uid)
{
    return static_cast<ITestTagData*>(hostsdk::InstantiateUID(db, uid, IID_ITESTTAGDATA));
}

void DocumentTest::SetTag(IDataBase* db, UID uid, const std::string& v)
{
    InterfacePtr<ITestTagData> t(QueryTag(db, uid));
    ASSERT_TRUE(t);
    t->Set(v);
}

std::string DocumentTest::Tag(IDataBase* db, UID uid)
{
    InterfacePtr<ITestTagData> t(QueryTag(db, uid));
    return t ? t->Get() : "<none>";
}

}  // namespace testdoc
