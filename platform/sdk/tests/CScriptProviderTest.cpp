// The base of script providers: what it answers for what a provider does not
// serve, and the order in which its many-object and many-property slots call
// the provider's own operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sdk/CScriptProvider.h"

namespace {

// Journals the single-object operations the base's slots call.
class JournalProvider : public CScriptProvider {
public:
    JournalProvider() : CScriptProvider(nullptr) {}
    ErrorCode HandleMethod(ScriptID, IScriptRequestData*, IScript* target) override
    {
        journal += "method " + std::to_string(Index(target)) + ";";
        return Index(target) == failAt ? kFailure : kSuccess;
    }
    ErrorCode AccessProperty(ScriptID id, IScriptRequestData*, IScript* target) override
    {
        journal += "access " + std::to_string(id.Get()) + " " + std::to_string(Index(target)) + ";";
        return id.Get() == failProperty ? kFailure : kSuccess;
    }
    ErrorCode PreAccessProperty(ScriptID id, IScriptRequestData*, IScript*) override
    {
        journal += "pre " + std::to_string(id.Get()) + ";";
        return kSuccess;
    }
    ErrorCode PostAccessProperty(ScriptID id, IScriptRequestData*, IScript*) override
    {
        journal += "post " + std::to_string(id.Get()) + ";";
        return kSuccess;
    }
    ErrorCode PreAccessProperties(IScriptRequestData*, IScript*) override
    {
        journal += "pre all;";
        return kSuccess;
    }
    ErrorCode PostAccessProperties(IScriptRequestData*, IScript*) override
    {
        journal += "post all;";
        return kSuccess;
    }

    // Targets stand for themselves by address: 1, 2, 3.
    static int Index(IScript* target) { return int(reinterpret_cast<uintptr_t>(target)); }

    std::string journal;
    int failAt = 0;
    uint32 failProperty = 0;
};

IScript* T(uintptr_t n) { return reinterpret_cast<IScript*>(n); }

TEST(CScriptProvider, AnswersNotSupportedForWhatItDoesNotServe)
{
    CScriptProvider base(nullptr);
    IScript* object = T(7);
    EXPECT_EQ(base.HandleMethod(ScriptID(1), nullptr, nullptr), kScriptNotSupportedError);
    EXPECT_EQ(base.AccessProperty(ScriptID(1), nullptr, nullptr), kScriptNotSupportedError);
    EXPECT_EQ(base.GetObject(nullptr, nullptr, &object), kScriptNotSupportedError);
    EXPECT_EQ(object, nullptr);
    object = T(7);
    EXPECT_EQ(base.AccessParent(nullptr, nullptr, &object), kScriptNotSupportedError);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(base.PreAccessProperties(nullptr, nullptr), kSuccess);
    EXPECT_EQ(base.PostAccessProperties(nullptr, nullptr), kSuccess);
}

TEST(CScriptProvider, ManyObjectsAndManyPropertiesGoThroughTheSingleOperations)
{
    struct Case {
        const char* what;
        int failAt;
        uint32 failProperty;
        bool properties;   // AccessProperties, else HandleMethodOnObjects
        ErrorCode result;
        const char* journal;
    } cases[] = {
        {"every target", 0, 0, false, kSuccess, "method 1;method 2;method 3;"},
        {"the first failure ends the walk", 2, 0, false, kFailure, "method 1;method 2;"},
        {"every property, framed", 0, 0, true, kSuccess,
         "pre all;pre 10;access 10 1;post 10;pre 20;access 20 1;post 20;post all;"},
        {"a failing property: its Post and the frame's still run", 0, 10, true, kFailure,
         "pre all;pre 10;access 10 1;post 10;post all;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JournalProvider p;
        p.failAt = c.failAt;
        p.failProperty = c.failProperty;
        const ErrorCode rc = c.properties
                                 ? p.AccessProperties({ScriptID(10), ScriptID(20)}, nullptr, T(1))
                                 : p.HandleMethodOnObjects(ScriptID(5), nullptr, {T(1), T(2), T(3)});
        EXPECT_EQ(rc, c.result);
        EXPECT_EQ(p.journal, c.journal);
    }
    JournalProvider p;
    EXPECT_EQ(p.AccessPropertyOnObjects(ScriptID(10), nullptr, {T(1), T(2)}), kSuccess);
    EXPECT_EQ(p.journal, "pre 10;access 10 1;post 10;pre 10;access 10 2;post 10;");
}

}  // namespace
