// A started host with no plug-ins, plus a plug-in stand-in compiled into the
// test: a persistent data implementation on frames and on the document
// workspace (its bytes are opaque to the host), a responder to every
// document signal that records them, and a test command class.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/Database.h"
#include "platform/host/DocumentFile.h"
#include "platform/host/Documents.h"
#include "platform/host/Host.h"
#include "platform/sdk/IPMStream.h"

namespace testdoc {

// IDs of the stand-in plug-in (its own numbers, as a plug-in's would be).
constexpr PMIID IID_ITESTTAGDATA = 0xC3B00;
constexpr PMIID IID_ITESTDOCPREFS = 0xC3902;
constexpr ImplementationID kTestTagDataImpl = 0xC3B07;
constexpr ImplementationID kTestResponderImpl = 0x1B9C03;
constexpr ImplementationID kTestProviderImpl = 0x1B9C02;
constexpr ImplementationID kTestCmdImpl = 0x1B9E20;
constexpr ClassID kTestResponderBoss = 0x1B9C10;
constexpr ClassID kTestCmdBoss = 0x1B9E21;

// Plug-in data: a tag name and a blob, streamed in the plug-in's own way.
class ITestTagData : public IPMUnknown {
public:
    virtual std::string Get() const = 0;
    virtual void Set(const std::string& v) = 0;   // PreDirty, then store
};

struct SignalRecord {
    ServiceID service;
    std::string docName;   // empty when the signal has no document
    std::string file;
};
std::vector<SignalRecord>& Signals();

// Instances of the plug-in data alive now (one on every page item made and
// not yet freed).
int32 LiveTagData();

// What the test command does, and how to make it fail.
struct TestCmdControl {
    int runs = 0;
    int notifies = 0;
    bool fail = false;
    std::string set;   // written into the document workspace's data
};
TestCmdControl& CmdControl();

std::filesystem::path FreshDir(const std::string& name);

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    UIDRef NewDoc(int pages = 1);
    std::string Serialized(const UIDRef& doc);
    IDFile FileIn(const std::string& name) const { return IDFile((fDir / name).string()); }
    static ITestTagData* QueryTag(IDataBase* db, UID uid);   // AddRef'd
    static void SetTag(IDataBase* db, UID uid, const std::string& v);
    static std::string Tag(IDataBase* db, UID uid);

    Host fHost;
    std::filesystem::path fDir;
};

}  // namespace testdoc
