// The engine's idle task outside the host: how a status left over is reported
// with and without the message parameter, and what the first tick records
// when no copy-fitting plug-in answers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/VXCVIDs.h"
#include "tests/support/FoundationTestFolders.h"
#include "platform/sdk/CIdleTask.h"
#include "platform/sdk/HostObject.h"

namespace {

using namespace foundation_test;

constexpr ClassID kIdleTaskTestClass = 0x7C0002;

class IdleTaskTest : public FoundationFolders {
protected:
    void SetUp() override
    {
        FoundationFolders::SetUp();
        SetDefaultPreferences();
        InitEngineGlobals();
        hostsdk::DefineClass({kIdleTaskTestClass, kInvalidClass, {{IID_IIDLETASK, kVXCVIdleTaskImpl}}});
        task.reset(static_cast<IIdleTask*>(hostsdk::CreateObject(kIdleTaskTestClass, IID_IIDLETASK)));
        ASSERT_TRUE(task);
    }
    void TearDown() override
    {
        task.reset();
        DisposeEngineGlobals();
        FoundationFolders::TearDown();
    }

    static std::string Translated(const char* key)
    {
        const char* text = StringTables::Lookup(key);
        return text ? text : key;
    }

    InterfacePtr<IIdleTask> task;
};

TEST_F(IdleTaskTest, LeftOverStatusIsShownOnceWithItsParameter)
{
    StringPtr parameter = GetMessageParamBuffer();
    ASSERT_NE(parameter, nullptr);
    std::memcpy(parameter, "\x05" "Cards", 6);
    VXCVEngineStatus = 64;

    EXPECT_EQ(task->RunTask(0, nullptr), 500u);
    ASSERT_EQ(AlertLog::Records().size(), 1u);
    std::string expected = Translated("0x1B9B00kVXCVErrStr64Key");
    expected.replace(expected.find("^1"), 2, "Cards");
    EXPECT_EQ(AlertLog::Records()[0].text, expected);
    EXPECT_EQ(parameter[0], 0);
    EXPECT_EQ(VXCVEngineStatus, 0);

    // Without a parameter the text is shown as it stands.
    VXCVEngineStatus = 110;
    EXPECT_EQ(task->RunTask(0, nullptr), 500u);
    ASSERT_EQ(AlertLog::Records().size(), 2u);
    EXPECT_EQ(AlertLog::Records()[1].text, Translated("0x1B9B00kVXCVErrStr110Key"));

    EXPECT_EQ(task->RunTask(0, nullptr), 500u);
    EXPECT_EQ(AlertLog::Records().size(), 2u);
}

TEST_F(IdleTaskTest, FirstTickWithoutCopyFittingRecordsNoAnswer)
{
    GetAppPrefs().SetByte(kPrefsCopyFitAnswered, 1);
    EXPECT_EQ(task->RunTask(0, nullptr), 500u);
    EXPECT_EQ(GetAppPrefs().GetByte(kPrefsCopyFitAnswered), 0);
    const std::string file = ReadFile(RoamingMakerFolder() / "Config" / "Vellanix.prf");
    ASSERT_EQ(file.size(), size_t(kAppPrefsSize));
    EXPECT_EQ(file[kPrefsCopyFitAnswered], 0);
    EXPECT_STREQ(task->TaskName(), "0x1B9B00kVXCVIdleTaskKey");
}

}  // namespace
