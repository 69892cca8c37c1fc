// The engine's small services inside the real plug-in: joined link data from
// the link-data module, the two 2D bar-code wrappers through the 2D
// receiver, and the PDF place preferences' crop kinds through the host.
#include <cstring>
#include <string>

#include "common/ModuleBus.h"
#include "platform/host/Documents.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/LocaleSetting.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"
#include "tests/support/FixtureDocuments.h"
#include "tests/support/HostFixture.h"

namespace {

using SetPartsFn = void (*)(const void*, uint32_t, int32_t, const char* const[3], const int32_t[3]);
using JoinedFn = int16 (*)(const UIDRef*, const int32*, Ptr*, int32*);
using QueryFn = bool (*)(IDataBase*, UID, int32*, char*);
using MakeFn = int16 (*)(IDataBase*, UID, int16, int32, Ptr*, int32*, bool*, char*, int16);
using GetPrefsFn = int16 (*)(int32*, int32*, int16*);
using SetPrefsFn = int16 (*)(int32, int32, int16);

// Gives the tests a running host with the bus stubs, the link-data module and a one-page document,
// whose text frame is the item that the requests name.
class EngineServices : public test_support::BusStubsHost, public test_support::HostDocument {
protected:
    EngineServices() : BusStubsHost("engine-services") {}

    void SetUp() override
    {
        BusStubsHost::SetUp();
        // The order matters: the stubs are looked up in the started host, and the frame needs the
        // document's first page.
        ASSERT_TRUE(StartHost({"vdpcore.so", "busstubs.so", "joineddatamodule.so"}));
        ASSERT_TRUE(FindStubs());
        ASSERT_TRUE(NewHostDocument(1));
        frame = host::CreateTextFrame(doc, Page(0), PMRect(36, 36, 300, 200));
    }
    void TearDown() override
    {
        // Undoes the set-up in reverse, so the document is released before the base fixture is
        // torn down.
        ReleaseHostDocument();
        BusStubsHost::TearDown();
    }
    template <class Fn>
    Fn Engine(const char* symbol)
    {
        Fn fn = reinterpret_cast<Fn>(Symbol("vdpcore.so", symbol));
        // The function returns a value, so it cannot use a fatal assertion. The tests check the
        // pointer again with ASSERT_TRUE before they call it.
        EXPECT_NE(fn, nullptr) << symbol;
        return fn;
    }
    // The block has exactly the size of the bytes, with no terminator, so its content must be read
    // together with a length.
    static Ptr Block(const std::string& bytes)
    {
        Ptr p = NewPtr(Size(bytes.size()));
        std::memcpy(p, bytes.data(), bytes.size());
        return p;
    }

    UID frame = kInvalidUID;
};

TEST_F(EngineServices, JoinedLinkDataJoinsTheModulesThreeParts)
{
    auto setParts = reinterpret_cast<SetPartsFn>(Symbol("joineddatamodule.so", "JoinedDataModuleSetParts"));
    auto joined = Engine<JoinedFn>("_Z17GetJoinedLinkDataPK6UIDRefPKiPPcPi");
    ASSERT_TRUE(setParts && joined);
    const UIDRef item(db, frame);
    // The empty middle part adds nothing: 4 + 0 + 5 characters give the length of 9 expected
    // below.
    const char* parts[3] = {"Left", "", "Right"};
    setParts(db, frame, 4, parts, nullptr);

    // The old block goes; the new one holds the parts in order.
    Ptr data = Block("old data");
    int32 length = 8;
    const int32 record = 4;
    EXPECT_EQ(joined(&item, &record, &data, &length), 0);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(length, 9);
    EXPECT_EQ(std::string(data, size_t(length)), "LeftRight");
    // The block is as long as the data, with no terminator, which is why the text above is built
    // from pointer and length.
    EXPECT_EQ(GetPtrSize(data), 9);

    // No parts for that record: the module's status, the data as it was.
    const int32 other = 5;
    EXPECT_EQ(joined(&item, &other, &data, &length), 1);
    EXPECT_EQ(std::string(data, size_t(length)), "LeftRight");
    DisposePtr(data);
    EXPECT_EQ(joined(&item, &record, nullptr, &length), -1);
}

TEST_F(EngineServices, TwoDBarCodeWrappersThroughTheReceiver)
{
    auto query = Engine<QueryFn>("_Z21Query2DBarCodeOfFrameP9IDataBasejPiPc");
    auto make = Engine<MakeFn>("_Z24Make2DBarCodeEPSForFrameP9IDataBasejsiPPcPiPbS1_s");
    ASSERT_TRUE(query && make);

    // Settings and the second byte (answer bits 0 and 1).
    Answer(kBarcode2DModuleCode, 1330, 0, 3, "/tmp/bar code.eps");
    int32 version = 0;
    // Starts at 9, so the 1 expected below must have been written by the query.
    char flag = 9;
    // The answer 3 has both bits set: one makes the query true, the other sets the flag.
    EXPECT_TRUE(query(db, frame, &version, &flag));
    EXPECT_EQ(version, 7);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(Last(kBarcode2DModuleCode).numbers[3], -1) << "the query sends no data";
    EXPECT_EQ(Last(kBarcode2DModuleCode).senderCode, kEngineSenderCode);

    Ptr data = Block("DATA");
    int32 length = 4;
    bool made = false;
    flag = 0;
    // The block goes in holding the data and comes back holding the path of the EPS, with the
    // length changed to match.
    EXPECT_EQ(make(db, frame, 1, 0, &data, &length, &made, &flag, 0), 0);
    EXPECT_STREQ(Last(kBarcode2DModuleCode).text, "DATA");
    EXPECT_EQ(Last(kBarcode2DModuleCode).numbers[1], 1) << "make the EPS";
    EXPECT_TRUE(made);
    EXPECT_EQ(flag, 1);
    ASSERT_NE(data, nullptr);
    // Unlike the joined link data, the path is terminated; the length of 17 leaves the terminator
    // out.
    EXPECT_STREQ(data, "/tmp/bar code.eps");
    EXPECT_EQ(length, int32(std::strlen("/tmp/bar code.eps")));
    DisposePtr(data);

    // A status given is answered at once, nothing sent.
    const int32 sent = Last(kBarcode2DModuleCode).count;
    data = nullptr;
    // The last argument is the status so far. A value other than 0 comes straight back, and the
    // unchanged count proves that the receiver was not asked.
    EXPECT_EQ(make(db, frame, 1, 0, &data, &length, &made, &flag, 17), 17);
    EXPECT_EQ(Last(kBarcode2DModuleCode).count, sent);

    // No settings: not a 2D frame, the data stays.
    Answer(kBarcode2DModuleCode, 1330, 0, 0);
    // Both outputs may be null when the caller wants only the yes or no.
    EXPECT_FALSE(query(db, frame, nullptr, nullptr));
    data = Block("KEEP");
    length = 4;
    // A frame without settings is no error: the status is 0, and only the cleared made flag tells
    // the caller that the block still holds its own data.
    EXPECT_EQ(make(db, frame, 1, 0, &data, &length, &made, nullptr, 0), 0);
    EXPECT_FALSE(made);
    EXPECT_EQ(std::string(data, 4), "KEEP");
    DisposePtr(data);
}

TEST_F(EngineServices, CropKindsRoundTripThroughTheHost)
{
    auto get = Engine<GetPrefsFn>("_Z22GetPlacementPreferencePiS_Ps");
    auto set = Engine<SetPrefsFn>("_Z22SetPlacementPreferenceiis");
    ASSERT_TRUE(get && set);
    for (int32 kind = 1; kind <= 7; ++kind) {
        SCOPED_TRACE(kind);
        // Page and crop kind always differ by one, so swapped arguments would show: kind 3 is
        // stored with page 4. The last value alternates between 1 and 0 from one pass to the next.
        ASSERT_EQ(set(kind + 1, kind, int16(kind % 2)), 0);
        int32 page = 0, crop = 0;
        // 9 is neither of the two values stored, so a value that was not filled in fails the
        // comparison.
        int16 transparent = 9;
        ASSERT_EQ(get(&page, &crop, &transparent), 0);
        EXPECT_EQ(crop, kind);
        EXPECT_EQ(page, kind + 1);
        EXPECT_EQ(transparent, kind % 2);
    }
}

TEST_F(EngineServices, TheInterfaceLanguageIsTheHostsLocaleByName)
{
    auto language = Engine<int16 (*)(PMString&)>("_Z17GetUILanguageNameR8PMString");
    ASSERT_TRUE(language);
    struct Case {
        int32 locale;
        const char* name;
        int16 result;
    } cases[] = {
        {kDefaultHostLocale, "English", 0},
        {0x0007, "German", 0},
        {0x0411, "Japanese", 0},
        {0x0055, "", 1},   // a language the host cannot name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        MLocaleSetting::SetLocale(c.locale);
        // The text left in the name shows that the failing case also clears it, besides returning
        // 1.
        PMString name("left over");
        EXPECT_EQ(language(name), c.result);
        EXPECT_EQ(name.GetUTF8String(), c.name);
    }
}

}  // namespace
