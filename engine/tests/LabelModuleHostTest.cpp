// A page item's label pairs asked of the label module ('WzkG') through the
// module bus: the real stand-in module loaded beside vdpcore, its pairs
// appended text first, a damaged block cut at the damage, and no module at all.
#include "tests/support/EngineHostFixture.h"

namespace {

using namespace engine_host_test;

using GetItemPairsFn = int16 (*)(void*, IDataBase*, UID, Handle*, int16);
using SetPairsFn = void (*)(const void*, uint32_t, const char* const*, int32_t);
using SetBlockFn = void (*)(const void*, uint32_t, const void*, int32_t);

// The module keys its data on the database address and the UID only; the
// engine passes the database through without reading it.
IDataBase* const kDatabase = reinterpret_cast<IDataBase*>(uintptr_t(0x5000));

class LabelModuleHost : public EngineHost {
protected:
    void StartWithModule(bool withModule)
    {
        Start(withModule ? std::vector<std::string>{"labelmodule.so"} : std::vector<std::string>{});
        getItemPairs = reinterpret_cast<GetItemPairsFn>(Symbol("vdpcore.so", "_Z12GetItemPairsPvP9IDataBasejPPPcs"));
        ASSERT_NE(getItemPairs, nullptr);
        if (!withModule)
            return;
        setPairs = reinterpret_cast<SetPairsFn>(Symbol("labelmodule.so", "LabelModuleSetPairs"));
        setBlock = reinterpret_cast<SetBlockFn>(Symbol("labelmodule.so", "LabelModuleSetBlock"));
        ASSERT_NE(setPairs, nullptr);
        ASSERT_NE(setBlock, nullptr);
    }

    // The handle's bytes after asking for the item's pairs; "<none>" when
    // no handle was made.
    std::string Pairs(UID item, int16 status = 0, int16* answered = nullptr)
    {
        Handle handle = nullptr;
        const int16 result = getItemPairs(nullptr, kDatabase, item, &handle, status);
        if (answered)
            *answered = result;
        if (!handle)
            return "<none>";
        std::string bytes(*handle, size_t(GetHandleSize(handle)));
        DisposeHandle(handle);
        return bytes;
    }

    GetItemPairsFn getItemPairs = nullptr;
    SetPairsFn setPairs = nullptr;
    SetBlockFn setBlock = nullptr;
};

TEST_F(LabelModuleHost, PairsOfTheItemTextFirst)
{
    StartWithModule(true);
    const char* pairs[] = {"Region", "North", "Empty", ""};
    setPairs(kDatabase, 42, pairs, 2);
    EXPECT_EQ(Pairs(42), std::string("\x05North\x06Region\x00\x05" "Empty", 20));
    // Another item, or the same UID in another database, has none.
    EXPECT_EQ(Pairs(43), "<none>");
    Handle handle = nullptr;
    EXPECT_EQ(getItemPairs(nullptr, reinterpret_cast<IDataBase*>(uintptr_t(0x6000)), 42, &handle, 0), 0);
    EXPECT_EQ(handle, nullptr);
    // A status already set is answered as it is, without asking.
    int16 answered = 0;
    EXPECT_EQ(Pairs(42, -43, &answered), "<none>");
    EXPECT_EQ(answered, -43);
}

// A block whose entry is damaged is read up to the damage; a text longer
// than a Pascal string is cut to 255 bytes.
TEST_F(LabelModuleHost, DamagedBlockIsReadUpToTheDamage)
{
    StartWithModule(true);
    std::string block(16, '\0');
    const int32 one = 1;
    std::memcpy(&block[4], &one, 4);
    auto entry = [](int32 length, const std::string& bytes) {
        std::string e(4, '\0');
        std::memcpy(&e[0], &length, 4);
        return e + bytes;
    };
    const std::string longText(300, 'x');
    const std::string good = entry(int32(4 + 2 + longText.size() + 1), std::string("k\0", 2) + longText + '\0');
    struct Case {
        const char* what;
        std::string tail;
    } cases[] = {
        {"length past the block", entry(4000, std::string("a\0b\0", 4))},
        {"length below the least entry", entry(5, std::string("\0\0", 2))},
        {"text not ended inside the entry", entry(8, std::string("a\0bcd", 5))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = block + good + c.tail;
        setBlock(kDatabase, 7, bytes.data(), int32(bytes.size()));
        EXPECT_EQ(Pairs(7), std::string(1, char(255)) + std::string(255, 'x') + std::string("\x01k", 2));
    }
    // A header value other than 1: the handle is made, nothing goes in.
    std::string wrong = block + good;
    const int32 two = 2;
    std::memcpy(&wrong[4], &two, 4);
    setBlock(kDatabase, 7, wrong.data(), int32(wrong.size()));
    EXPECT_EQ(Pairs(7), "");
}

TEST_F(LabelModuleHost, NoModuleNoPairs)
{
    StartWithModule(false);
    int16 answered = 1;
    EXPECT_EQ(Pairs(42, 0, &answered), "<none>");
    EXPECT_EQ(answered, 0);
}

}  // namespace
