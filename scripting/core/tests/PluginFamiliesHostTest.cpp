// The skeleton families as the scripting plug-in, the URL service and the
// job-queue plug-in register them in the real host: each one's settings
// blob on the session workspace under its own implementation, and the name
// of the scripting plug-in's set-data command.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/PluginFamilies.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ObjectModel.h"
#include "tests/support/HostFixture.h"

namespace {

class PluginFamiliesHost : public test_support::HostFixture {
protected:
    PluginFamiliesHost() : HostFixture("families-host") {}
    void SetUp() override
    {
        HostFixture::SetUp();
        ASSERT_TRUE(StartHost({"scriptlink.so", "adminhub.so", "queuelink.so"}));
    }
};

// Each plug-in's blob: none at first, a copy of what is set, none again
// after an empty set; persistent, under the plug-in's own implementation.
TEST_F(PluginFamiliesHost, EachPlugInKeepsItsSettingsBlobOnTheWorkspace)
{
    const struct {
        const char* plugIn;
        PMIID iid;
        ImplementationID impl;
    } cases[] = {
        {"scriptlink", 0x12D801, 0x12D806},
        {"adminhub", 0xFA401, 0xFA405},
        {"queuelink", 0x1A7301, 0x1A7304},
    };
    InterfacePtr<IWorkspace> ws(GetExecutionContextSession()->QueryWorkspace());
    ASSERT_TRUE(ws);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plugIn);
        EXPECT_EQ(hostsdk::ImplementationOf(kWorkspaceBoss, c.iid), c.impl);
        EXPECT_TRUE(hostsdk::ImplementationIsPersistent(c.impl));
        InterfacePtr<IPluginAppPrefs> prefs(ws, c.iid);
        ASSERT_TRUE(prefs);
        EXPECT_EQ(prefs->GetPrefsData(), nullptr);
        Ptr mine = NewPtrClear(5);
        std::memcpy(mine, c.plugIn, 5);
        prefs->SetPrefsData(mine);
        std::memset(mine, 0, 5);
        Ptr copy = prefs->GetPrefsData();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(GetPtrSize(copy), 5);
        EXPECT_EQ(std::string(copy, 5), std::string(c.plugIn, 5)) << "a copy of the block as it was set";
        DisposePtr(copy);
        DisposePtr(mine);
        prefs->SetPrefsData(nullptr);
        EXPECT_EQ(prefs->GetPrefsData(), nullptr);
    }
}

// The undo step of the set-data command is named by the plug-in's key for it.
TEST_F(PluginFamiliesHost, TheScriptingSetDataCommandIsNamedByItsKey)
{
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(0x12D804));
    ASSERT_TRUE(cmd);
    PMString key("0x12d800kZPXScriptingFrameTagSetDataCmdKey");
    key.Translate();
    EXPECT_NE(key.GetUTF8String(), "0x12d800kZPXScriptingFrameTagSetDataCmdKey") << "the key has a text";
    EXPECT_EQ(cmd->GetName().GetUTF8String(), key.GetUTF8String());
}

}  // namespace
