// Heap C-string paths: appending components, cutting to the parent folder,
// aliasing, null references and short memory.
#include "engine/shell/HeapPaths.h"

#include <gtest/gtest.h>

#include <string>

#include "common/FileLayer.h"
#include "platform/mac/MacMemory.h"

namespace {

// Test texts write the separator as '|'; this turns them into host paths.
std::string P(std::string text)
{
    for (char& c : text)
        if (c == '|')
            c = GetDirSeparator();
    return text;
}

class HeapPaths : public ::testing::Test {
protected:
    void SetUp() override { blocks = macmem::LiveBlocks(); }
    void TearDown() override
    {
        DisposePtrAndClear(&path);
        macmem::FailAllocations(0, 0);
        EXPECT_EQ(macmem::LiveBlocks(), blocks) << "no block is left behind";
    }
    std::string Text() const { return path != nullptr ? std::string(path) : std::string("<null>"); }

    Ptr path = nullptr;
    long blocks = 0;
};

TEST_F(HeapPaths, AppendPathAddsOneSeparator)
{
    struct Case {
        const char* start;   // null: no string yet
        const char* component;
        const char* expected;
    };
    const Case cases[] = {
        {"a", "b", "a|b"},
        {"a|", "b", "a|b"},
        {"", "b", "b"},
        {nullptr, "b", "b"},
        {"|x|y", "idx1.tmp", "|x|y|idx1.tmp"},
        {"a", nullptr, "a|"},
        {"a", "", "a|"},
        {"a|", nullptr, "a|"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        DisposePtrAndClear(&path);
        if (c.start != nullptr) {
            ASSERT_EQ(CStrPtrAssign(&path, P(c.start).c_str()), 0);
        }
        const std::string component = c.component != nullptr ? P(c.component) : "";
        EXPECT_EQ(CStrPtrAppendPath(&path, c.component != nullptr ? component.c_str() : nullptr), 0);
        EXPECT_EQ(Text(), P(c.expected)) << (c.start ? c.start : "<null>") << " + " << (c.component ? c.component : "<null>");
    }
}

TEST_F(HeapPaths, ParentPathKeepsTheLastSeparator)
{
    struct Case {
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"x", ""}, {"a|b", "a|"}, {"|a|b|c.tmp", "|a|b|"}, {"a|b|", "a|b|"}, {"|", "|"}, {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CStrPtrSetParentPath(&path, P(c.path).c_str()), 0);
        EXPECT_EQ(Text(), P(c.expected)) << c.path;
    }
    EXPECT_EQ(CStrPtrSetParentPath(&path, nullptr), 0);
    EXPECT_EQ(Text(), "");
}

// The source may be the string itself: it is read before the old block goes.
TEST_F(HeapPaths, SourceMayBeTheStringItself)
{
    ASSERT_EQ(CStrPtrAssign(&path, P("|data|Index Files|idx2.tmp").c_str()), 0);
    EXPECT_EQ(CStrPtrSetParentPath(&path, path), 0);
    EXPECT_EQ(Text(), P("|data|Index Files|"));
    EXPECT_EQ(CStrPtrAssign(&path, path), 0);
    EXPECT_EQ(Text(), P("|data|Index Files|"));
    ASSERT_EQ(CStrPtrAssign(&path, "ab"), 0);
    EXPECT_EQ(CStrPtrAppendPath(&path, path), 0);
    EXPECT_EQ(Text(), P("ab|ab"));
}

TEST_F(HeapPaths, NullReferenceAnswersMinusOne)
{
    EXPECT_EQ(DisposePtrAndClear(nullptr), -1);
    EXPECT_EQ(CStrPtrAssign(nullptr, "a"), -1);
    EXPECT_EQ(CStrPtrAppendPath(nullptr, "a"), -1);
    EXPECT_EQ(CStrPtrSetParentPath(nullptr, "a|b"), -1);
    EXPECT_EQ(DisposePtrAndClear(&path), 0) << "no string is no failure";
}

// Short memory: -1, the old string is gone and the reference is null.
TEST_F(HeapPaths, ShortMemoryLeavesNoString)
{
    using Step = int16 (*)(Ptr*);
    const Step steps[] = {
        [](Ptr* p) { return CStrPtrAssign(p, "new"); },
        [](Ptr* p) { return CStrPtrAppendPath(p, "b"); },
        [](Ptr* p) { return CStrPtrSetParentPath(p, "a|b"); },
    };
    for (Step step : steps) {
        ASSERT_EQ(CStrPtrAssign(&path, "old"), 0);
        macmem::FailAllocations(0, 1);
        EXPECT_EQ(step(&path), -1);
        macmem::FailAllocations(0, 0);
        EXPECT_EQ(path, nullptr);
    }
}

}   // namespace
