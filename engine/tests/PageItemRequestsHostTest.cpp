// Page-item and link-record requests of the main plug-in in the host, on a
// real document: the group pictures a merge placed removed, object names
// kept with an item and items found by them, the reusable-item entry of an
// item without one, the record key of a group's links, and link records
// written onto an item and read back.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "engine/tags/LinkRecords.h"
#include "platform/host/Documents.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/InterfacePtr.h"
#include "tests/plugins/BusStubs.h"
#include "tests/support/DataSourceHost.h"
#include "tests/support/PascalStrings.h"
#include "tests/support/FixtureDocuments.h"
#include "tests/support/ScriptRequests.h"

namespace {

using namespace engine_host_test;

using SetBlobFn = int16 (*)(IDataBase*, UID, int16, uint32, Ptr, int32, int16);

using test_support::SendAsScripting;

// Builds a Pascal string: a length byte, then the text. The buffer has a fixed 256 bytes, the
// largest such string, so the same vector can also be passed as an output that a request
// overwrites. The text must not exceed 255 characters, because the length is cast to one byte
// while the copy uses the full size.
std::vector<uint8> Pascal(const std::string& text)
{
    std::vector<uint8> p(256, 0);
    p[0] = uint8(text.size());
    std::memcpy(p.data() + 1, text.data(), text.size());
    return p;
}

// Takes the length from the first byte, so old characters behind a shorter result do not show: a
// "stale" buffer whose length byte becomes 0 reads as "".
std::string Text(const uint8* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

class PageItemRequestsHost : public DataSourceHost, public test_support::LayoutDocument {
protected:
    void SetUp() override
    {
        DataSourceHost::SetUp();
        // The "Rows" definition has to be running and selected before the tests send requests that
        // depend on it; 1278, for one, answers with the position of a field's extraction record in
        // it. busstubs.so supplies the receiver that the group-picture test gives its answers to.
        ASSERT_NE(StartWithDefinition(RowsDefinitions(), "Rows", {"slugtags.so", "busstubs.so"}), nullptr);
        ASSERT_EQ(SelectDefinition("Rows"), 0);
        ASSERT_TRUE(NewLayoutDocument());
        // Set after the document has been made, since db and frame refer to that document.
        item = UIDRef(db, frame);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the documents go first, while the host they were opened in is
        // still running.
        host::CloseAllDocuments();
        DataSourceHost::TearDown();
    }
    // Sends one request and returns the receiver's answer. Arguments are pointers and their place
    // in the list is their argument number; a nullptr holds a place without a value, and a shorter
    // list leaves the later arguments unset.
    int16 Send(int32 code, std::vector<const void*> args, uint32 module = kCorvaneModuleCode)
    {
        ModuleRequest request(code);
        for (size_t k = 0; k < args.size(); ++k)
            request.SetArg(int32(k), args[k]);
        // Delivery and answer are checked apart. Send must return 0 even where a test expects the
        // request itself to fail, so Send(1219, {&item}) is delivered with 0 and then answers 1.
        EXPECT_EQ(request.Send(&SendAsScripting, module), 0);
        return int16(request.ReplyResult());
    }

    // The item most requests here are sent for, passed by address as argument 0. A test may point
    // it at another frame, and later calls then use that one.
    UIDRef item;
};

TEST_F(PageItemRequestsHost, ObjectNamesRoundTripAndOtherVersionsReadEmpty)
{
    // The output starts as "stale" so that an empty result can only come from the request writing
    // it, not from an untouched buffer.
    std::vector<uint8> name = Pascal("Headline box"), out = Pascal("stale");
    EXPECT_EQ(Send(1218, {&item, name.data()}), 0);
    EXPECT_EQ(Send(1219, {&item, out.data()}), 0);
    EXPECT_EQ(Text(out.data()), "Headline box");

    // A record of version 2, as another plug-in may write it.
    auto setBlob = Engine<SetBlobFn>("_Z11SetBlobItemP9IDataBasejsjPcis");
    ASSERT_TRUE(setBlob);
    // The record is 4 bytes of version followed by a 256-byte Pascal string, 260 in all. The low
    // byte of the version comes last, which is why record[3] = 2 makes it version 2.
    Ptr record = NewPtrClear(260);
    record[3] = 2;
    // Copies the length byte along with the text: "Headline box" has 12 characters, so 13 bytes go
    // in from offset 4.
    std::memcpy(record + 4, name.data(), name[0] + 1u);
    // This call reports success with a nonzero value, unlike the requests, where 0 means done.
    ASSERT_NE(setBlob(db, frame, 1, 0x777A6B4A /* wzkJ */, record, 260, 0), 0);
    EXPECT_EQ(Send(1219, {&item, out.data()}), 0);
    EXPECT_EQ(Text(out.data()), "");

    // An empty name removes the record.
    EXPECT_EQ(Send(1218, {&item, name.data()}), 0);
    // The name was written again just before this and replaced the version 2 record. The empty
    // answer below therefore shows the removal, not the version check from above.
    const std::vector<uint8> none = Pascal("");
    EXPECT_EQ(Send(1218, {&item, none.data()}), 0);
    out = Pascal("stale");
    EXPECT_EQ(Send(1219, {&item, out.data()}), 0);
    EXPECT_EQ(Text(out.data()), "");
    EXPECT_EQ(Send(1219, {&item}), 1) << "no buffer";
}

// 1217 finds the first item whose object name (1218) matches, case ignored,
// on the page asked for or on any page; what is not found, and a request
// without a name or document, clears the out item.
TEST_F(PageItemRequestsHost, ANamedItemIsFoundOnItsPageOrAnywhere)
{
    // NewFrame counts pages from 0, while the page argument of 1217 counts from 1 and keeps 0 for
    // the whole document. This frame on page index 1 is therefore found by asking for page 2.
    const UID second = NewFrame(1, PMRect(36, 36, 100, 100));
    const UIDRef secondRef(db, second);
    std::vector<uint8> headline = Pascal("Headline"), footer = Pascal("Footer");
    ASSERT_EQ(Send(1218, {&item, headline.data()}), 0);
    ASSERT_EQ(Send(1218, {&secondRef, footer.data()}), 0);
    // A default reference without a database stands for the missing document.
    const UIDRef none;
    struct Case {
        const char* what;
        const UIDRef* document;
        std::string name;
        int32 page;   // -1: no page argument
        int32 result;
        UID found;
    } cases[] = {
        {"any page", &doc, "HEADLINE", -1, 0, frame},
        {"on the second page", &doc, "footer", 2, 0, second},
        {"every page with 0", &doc, "Footer", 0, 0, second},
        {"not on that page", &doc, "Footer", 1, 0, kInvalidUID},
        {"no such name", &doc, "Masthead", -1, 0, kInvalidUID},
        {"an empty name", &doc, "", -1, 1, kInvalidUID},
        {"no document", &none, "Headline", -1, 1, kInvalidUID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8> name = Pascal(c.name);
        // The output starts with the real database and a UID that none of the cases expects. A
        // request that leaves it alone on a miss would fail both checks below.
        UIDRef out(db, frame + 1000);
        const int32 page = c.page;
        // A page of -1 is sent as a null argument, so a missing page and the number 0 are tried
        // separately. Both search the whole document.
        EXPECT_EQ(Send(1217, {c.document, name.data(), page < 0 ? nullptr : &page, &out}), c.result);
        EXPECT_EQ(out.GetUID(), c.found);
        // On a miss the database is cleared as well as the UID; a reference with only the UID
        // reset would fail here.
        EXPECT_EQ(out.GetDataBase(), c.found != kInvalidUID ? db : nullptr);
    }
}

// 59 has the group-picture plug-in delete what it reports as a placed group
// picture, among the document's frames with an unlocked link; a frame
// without a link or with a locked one is never asked about.
TEST_F(PageItemRequestsHost, MergedGroupPicturesOfLinkedFramesAreDeleted)
{
    auto answer = reinterpret_cast<BusStubsSetAnswerFn>(Symbol("busstubs.so", "BusStubsSetAnswer"));
    ASSERT_TRUE(answer);
    const std::vector<uint8> key = Pascal("1"), field = Pascal("A"), none = Pascal("");
    // Makes a frame 60 points wide at the given x and gives it a link through 1270, locked or not.
    // The flag is a parameter of the lambda, so its address is valid for the length of the
    // request.
    auto linked = [&](int32 page, double x, uint8 locked) {
        const UID frameUID = NewFrame(page, PMRect(x, 36, x + 60, 96));
        const UIDRef ref(db, frameUID);
        EXPECT_EQ(Send(1270, {&ref, key.data(), field.data(), none.data(), none.data(), &locked}), 0);
        return frameUID;
    };
    const UID placed = linked(0, 200, 0), placedLater = linked(1, 36, 0), kept = linked(0, 300, 0),
              lockedOne = linked(0, 400, 1), unlinked = NewFrame(0, PMRect(500, 36, 560, 96));
    // The list names the locked and the unlinked frame on purpose. The stub would report both as
    // group pictures, so they survive only because 59 does not ask about them. The frame in kept
    // is asked about but is missing from the list.
    std::string listed;
    for (const UID uid : {placed, placedLater, lockedOne, unlinked})
        listed += (listed.empty() ? "" : ",") + std::to_string(uid);
    // The answer holds a pointer into listed, which stays in scope and unchanged until both
    // requests below have run.
    answer(kMontageModuleCode, 58, {0, 0, listed.c_str()});

    // 59 takes the document's interface pointer as its argument, not the address of a UIDRef as
    // 1217 does.
    InterfacePtr<IDocument> document(db, doc.GetUID(), IID_IDOCUMENT);
    ASSERT_TRUE(document);
    // Starts at 9, so the 0 checked below must have been written by the request.
    uint8 stopped = 9;
    EXPECT_EQ(Send(59, {document.get(), &stopped}), 0);
    EXPECT_EQ(stopped, 0);
    struct Case {
        const char* what;
        UID uid;
        bool remains;
    } cases[] = {
        {"a group picture in a linked frame", placed, false},
        {"one on the second page", placedLater, false},
        {"a linked frame the plug-in does not report", kept, true},
        {"a locked link", lockedOne, true},
        {"a frame without a link", unlinked, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(db->IsValidUID(c.uid), c.remains) << c.what;
    // The reported frames are already gone, so this second run also covers a document with nothing
    // left to delete.
    EXPECT_EQ(Send(59, {document.get()}), 0) << "without the stop flag";
}

TEST_F(PageItemRequestsHost, AnItemWithoutReuseMarkAnswersMinusOneAndWritesNothing)
{
    // The address 0x1 is a marker that is compared and not followed. Together with the two 77s it
    // shows that the request leaves its outputs alone when it answers -1.
    char* name = reinterpret_cast<char*>(0x1);
    int32 option = 77;
    int16 flag = 77;
    // The flag is argument 8; the five nulls before it hold the places of outputs this test does
    // not ask for.
    EXPECT_EQ(Send(575, {&item, &name, &option, nullptr, nullptr, nullptr, nullptr, nullptr, &flag}), -1);
    EXPECT_EQ(name, reinterpret_cast<char*>(0x1));
    EXPECT_EQ(option, 77);
    EXPECT_EQ(flag, 77);
}

// Indexes and lengths stored in a document are not trusted: a reuse mark
// naming no entry, an object name longer than its record and an auxiliary
// key running past its data read as none.
TEST_F(PageItemRequestsHost, DamagedIndexesAndLengthsFromTheDocumentReadAsNone)
{
    auto setBlob = Engine<SetBlobFn>("_Z11SetBlobItemP9IDataBasejsjPcis");
    ASSERT_TRUE(setBlob);
    // This test registers no reusable item, so zero, a large index and a negative one must all
    // answer -1 and leave the outputs as they were.
    for (const int32 index : {0, 4000, -1}) {
        SCOPED_TRACE(index);
        Ptr mark = NewPtrClear(8);
        // The index fills the first four of the eight bytes, in the machine's own byte order; the
        // other four stay zero.
        std::memcpy(mark, &index, sizeof index);
        ASSERT_NE(setBlob(db, frame, 1, 0x777A6B49 /* wzkI */, mark, 8, 0), 0);
        char* name = reinterpret_cast<char*>(0x1);
        int32 option = 77;
        EXPECT_EQ(Send(575, {&item, &name, &option}), -1) << "no entry of the registry";
        EXPECT_EQ(name, reinterpret_cast<char*>(0x1));
        EXPECT_EQ(option, 77);
    }

    const std::vector<uint8> name = Pascal("Headline box");
    // The size covers the whole record, and the length is the byte stored in it, which may claim
    // more than is there. A record of 17 bytes has 17 - 4 - 1 = 12 left for text: length 12 just
    // fits, while 13 reads as an empty name.
    struct NameCase {
        const char* what;
        int32 size;
        uint8 length;
        const char* read;
    } names[] = {
        {"whole", 260, 12, "Headline box"},
        {"the name fills the record", 17, 12, "Headline box"},
        {"longer than the record", 17, 13, ""},
        {"a record of the version alone", 5, 200, ""},
    };
    for (const NameCase& c : names) {
        SCOPED_TRACE(c.what);
        Ptr record = NewPtrClear(c.size);
        record[3] = 1;
        // The copy is cut to the room behind the version so that the test stays inside its own
        // block. With a size of 5 that is one byte, the length, which the next line then replaces
        // with the claimed one.
        std::memcpy(record + 4, name.data(), std::min<size_t>(name[0] + 1u, size_t(c.size - 4)));
        record[4] = char(c.length);
        ASSERT_NE(setBlob(db, frame, 1, 0x777A6B4A /* wzkJ */, record, c.size, 0), 0);
        std::vector<uint8> out = Pascal("stale");
        EXPECT_EQ(Send(1219, {&item, out.data()}), 0);
        EXPECT_EQ(Text(out.data()), c.read);
    }

    auto setLink = Engine<int16 (*)(IDataBase*, UID, const dbLinkRec*)>(
        "_Z18SetFrameLinkRecordP9IDataBasejPK9dbLinkRec");
    ASSERT_TRUE(setLink);
    // A run holds Pascal strings back to back, and reading stops at the first one that does not
    // fit. In the second case the length 0x7F claims 127 bytes where 2 remain, so "k1" is kept and
    // the rest dropped; in the third, 5 are claimed and 2 are there, which leaves no key.
    struct KeysCase {
        std::string run;
        const char* joined;
    } keys[] = {
        {std::string("\2k1\2k2", 6), "k1, k2"},
        {std::string("\2k1\x7F" "k2", 6), "k1"},
        {std::string("\x05" "k1", 3), ""},
    };
    for (const KeysCase& c : keys) {
        SCOPED_TRACE(c.joined);
        dbLinkRec link{};
        test_support::SetP(link.key, "1");
        test_support::SetP(link.extractionRecord, "A");
        // The handle is exactly as long as the run, so its size is what the lengths inside have to
        // be checked against.
        link.auxKeyData = NewHandle(Size(c.run.size()));
        ASSERT_TRUE(link.auxKeyData);
        std::memcpy(*link.auxKeyData, c.run.data(), c.run.size());
        ASSERT_EQ(setLink(db, frame, &link), 0);
        // Disposed before 598 asks for the keys, so what comes back was read from the document and
        // not from this memory.
        DisposeHandle(link.auxKeyData);
        char* joined = nullptr;
        EXPECT_EQ(Send(598, {&item, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &joined}),
                  0);
        // A request that finds no keys may leave the pointer null, and that counts here the same
        // as an empty string.
        EXPECT_STREQ(joined ? joined : "", c.joined);
        // The joined string belongs to the caller, who frees it; free accepts the null of a case
        // without keys.
        std::free(joined);
    }
}

TEST_F(PageItemRequestsHost, ItemLinksRoundTripWithTheirFieldsAndAuxiliaryKeys)
{
    const std::vector<uint8> key = Pascal("K-7"), field = Pascal("B"), style = Pascal("Bold"), rule = Pascal("R1"),
                             criteria = Pascal("ByKey"), note = Pascal("first note");
    const uint8 locked = 1, associate = 0;
    EXPECT_EQ(Send(1270, {&item, key.data(), field.data(), style.data(), rule.data(), &locked}), 0);

    // outs[k] receives argument k of the read requests. outs[0] goes unused, because argument 0 is
    // the item.
    std::vector<std::vector<uint8>> outs(9, Pascal("stale"));
    std::vector<uint8> pageName = Pascal("x");
    char* keys = nullptr;
    int32 page = -9;
    uint8 lockedOut = 9;
    // Both read requests take the same argument layout and differ in the module they go to. The
    // item is looked up at the time of the call, so the lambda follows it when the test changes
    // it.
    const auto read = [&](int32 code) {
        return Send(code, {&item, outs[1].data(), outs[2].data(), outs[3].data(), outs[4].data(), outs[5].data(),
                           outs[6].data(), outs[7].data(), outs[8].data(), &keys, pageName.data(), &page, &lockedOut},
                    code == 591 ? kTarifexModuleCode : kCorvaneModuleCode);
    };
    EXPECT_EQ(read(598), 0);
    // The outputs do not come in the order of 1270's inputs: field, key and rule are arguments 1
    // to 3, and the style is argument 5.
    EXPECT_EQ(Text(outs[1].data()), "B");
    EXPECT_EQ(Text(outs[2].data()), "K-7");
    EXPECT_EQ(Text(outs[3].data()), "R1");
    EXPECT_EQ(Text(outs[5].data()), "Bold");
    EXPECT_EQ(lockedOut, 1);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(keys, nullptr) << "no auxiliary keys";

    // The price product's link: search criteria, note and two auxiliary
    // keys, read back trimmed and joined (once more after a second round).
    for (const char* aux : {" k1 , k2", "k1, k2"}) {
        SCOPED_TRACE(aux);
        EXPECT_EQ(Send(1244, {&item, key.data(), field.data(), criteria.data(), style.data(), rule.data(), &locked,
                              &associate, note.data(), aux},
                       kTarifexModuleCode),
                  0);
        EXPECT_EQ(read(591), 0);
        EXPECT_EQ(Text(outs[4].data()), "ByKey");
        EXPECT_EQ(Text(outs[6].data()), "first note");
        // Stops the test on null, since the comparison below needs a real string.
        ASSERT_NE(keys, nullptr);
        EXPECT_STREQ(keys, "k1, k2");
        std::free(keys);
        // Cleared after the free, so the next round cannot take the old pointer for a new answer
        // or free it twice.
        keys = nullptr;
    }
    // One key of 70 characters with no comma to divide it. The other arguments are those that
    // succeeded above, so the -1 comes from the key.
    const std::string tooLong(70, 'k');
    EXPECT_EQ(Send(1244, {&item, key.data(), field.data(), criteria.data(), style.data(), rule.data(), &locked,
                          &associate, note.data(), tooLong.c_str()},
                   kTarifexModuleCode),
              -1)
        << "a key the split refuses";

    // An item without a link: 1, every output cleared, the page name "0".
    const UID plain = NewFrame(1, PMRect(0, 0, 50, 50));
    item = UIDRef(db, plain);
    // The buffers still hold the values of the earlier link, so the empty key and the "0" must
    // have been written by this request.
    EXPECT_EQ(read(591), 1);
    EXPECT_EQ(Text(outs[2].data()), "");
    EXPECT_EQ(Text(pageName.data()), "0");
}

TEST_F(PageItemRequestsHost, ARecordNumberBecomesTheKeyOfEveryLinkOfTheItem)
{
    const std::vector<uint8> key = Pascal("old"), field = Pascal("A"), none = Pascal("");
    const uint8 locked = 0;
    ASSERT_EQ(Send(1270, {&item, key.data(), field.data(), none.data(), none.data(), &locked}), 0);
    // The record number goes in as an integer and ends up as its decimal text in the link: 42 is
    // read back as the key "42".
    const int32 record = 42;
    EXPECT_EQ(Send(1216, {&item, &record}), 0);
    std::vector<uint8> readKey = Pascal("");
    EXPECT_EQ(Send(598, {&item, nullptr, readKey.data()}), 0);
    EXPECT_EQ(Text(readKey.data()), "42");
    // 1278 answers with a position counted from 0, so field A gives 0; the -1 set here would show
    // that nothing was written.
    int16 number = -1;
    EXPECT_EQ(Send(1278, {&item, &number}), 0);
    EXPECT_EQ(number, 0) << "extraction record A is the definition's first";
    EXPECT_EQ(Send(1216, {&item}), 1);
}

// 628 (and 553) on an item: the new key on its links; without a key 1, and
// with neither an item nor a selection 1.
TEST_F(PageItemRequestsHost, ChangeKeysRewritesTheKeyOfAnItemsLinks)
{
    const std::vector<uint8> key = Pascal("old"), field = Pascal("A"), none = Pascal(""), fresh = Pascal("K-9");
    const uint8 locked = 0;
    ASSERT_EQ(Send(1270, {&item, key.data(), field.data(), none.data(), none.data(), &locked}), 0);
    const int32 noProof = 0;
    EXPECT_EQ(Send(628, {&item, fresh.data(), &noProof}), 0);
    std::vector<uint8> readKey = Pascal("");
    EXPECT_EQ(Send(598, {&item, nullptr, readKey.data()}), 0);
    EXPECT_EQ(Text(readKey.data()), "K-9");
    EXPECT_EQ(Send(628, {&item}), 1) << "no key";
    // A reference whose UID is valid but whose database is null counts as no item, so the request
    // is left with the selection, and there is none.
    const UIDRef noDatabase(nullptr, frame);
    EXPECT_EQ(Send(628, {&noDatabase, fresh.data()}), 1);
    EXPECT_EQ(Send(553, {nullptr, fresh.data()}, kTarifexModuleCode), 1) << "no selection on a server";
}

// 1216 on a group: every member's link takes the key.
TEST_F(PageItemRequestsHost, ARecordNumberReachesTheMembersOfAGroup)
{
    const std::vector<uint8> key = Pascal("old"), field = Pascal("A"), none = Pascal("");
    const uint8 locked = 0;
    const UID first = NewFrame(0, PMRect(200, 0, 260, 60)), second = NewFrame(0, PMRect(300, 0, 360, 60));
    for (const UID member : {first, second}) {
        const UIDRef ref(db, member);
        ASSERT_EQ(Send(1270, {&ref, key.data(), field.data(), none.data(), none.data(), &locked}), 0);
    }
    // The links were put on the members before grouping and the group itself was given none. 1216
    // gets the group's UID and has to reach the members from there, which is why the keys are read
    // from them below.
    const UIDRef group(db, host::GroupItems(doc, {first, second}));
    ASSERT_NE(group.GetUID(), kInvalidUID);
    const int32 record = 42;
    EXPECT_EQ(Send(1216, {&group, &record}), 0);
    for (const UID member : {first, second}) {
        const UIDRef ref(db, member);
        std::vector<uint8> readKey = Pascal("");
        EXPECT_EQ(Send(598, {&ref, nullptr, readKey.data()}), 0);
        EXPECT_EQ(Text(readKey.data()), "42");
    }
}

// Text links: 1271 tags a range, 597 reads it back with its text, range
// and bounds; 557 with the price product's fields and keys, read by 592.
class TextLinkRequestsHost : public PageItemRequestsHost {
protected:
    void SetUp() override
    {
        PageItemRequestsHost::SetUp();
        // Positions in this text count from 0: "Name" takes 5 up to 9, "welcome home" 11 up to 23,
        // and the end of a range is the position behind its last character. The ranges in the
        // tests depend on this wording.
        textFrame = host::CreateTextFrame(doc, host::PageUID(doc, 0), kFrameOnPage, u"Dear Name, welcome home");
        ASSERT_NE(textFrame, kInvalidUID);
        // Links are written by story and searched for by frame, so the fixture keeps a reference
        // to both.
        story = UIDRef(db, host::StoryOfFrame(UIDRef(db, textFrame)));
        frameRef = UIDRef(db, textFrame);
    }
    // Tags the range from start up to end with fixed values, through either link request. The keys
    // reach 557 alone; with 1271 they are ignored.
    int16 Apply(int32 code, uint32 start, int32 end, const char* keys = "")
    {
        const std::vector<uint8> key = Pascal("K1"), field = Pascal("B"), style = Pascal("Bold"),
                                 rule = Pascal("R1"), criteria = Pascal("ByKey"), note = Pascal("n1");
        const uint8 locked = 1, associate = 0;
        if (code == 1271)
            return Send(1271, {&story, &start, &end, key.data(), field.data(), style.data(), rule.data(), &locked});
        return Send(557,
                    {&story, &start, &end, key.data(), field.data(), criteria.data(), style.data(), rule.data(),
                     &locked, &associate, note.data(), keys},
                    kTarifexModuleCode);
    }

    // Receives the outputs of one search. The fields start with values a request would not return,
    // so a test can tell a cleared output from one left alone. The strings are owned here and
    // freed at the end, so a Found must not be copied.
    struct Found {
        int16 result = -99;
        std::vector<uint8> field = Pascal("stale"), key = Pascal("stale"), criteria = Pascal("stale"),
                           pageName = Pascal("x");
        char* keys = reinterpret_cast<char*>(0x1);
        char* text = reinterpret_cast<char*>(0x1);
        int32 page = -9, start = -9, end = -9;
        uint8 locked = 9;
        double bounds[4] = {123, 123, 123, 123};
        ~Found()
        {
            // The marker 0x1 means the request did not set the pointer, and it must not be freed.
            // A null one may go to free.
            for (char* p : {keys, text})
                if (p != reinterpret_cast<char*>(0x1))
                    std::free(p);
        }
    };
    // 597 (or 592) from the position in the direction, bounds of that kind.
    void Next(Found& f, int32 code, int32 position, uint8 direction, int32 kind, const UIDRef* on = nullptr)
    {
        // The request has 24 argument places. Those not filled below (5, 7 to 10 and 18) stay
        // null, which asks for no value there.
        std::vector<const void*> args(24, nullptr);
        args[0] = on ? on : &frameRef;
        args[1] = &position;
        args[2] = &direction;
        args[3] = f.field.data();
        args[4] = f.key.data();
        args[6] = f.criteria.data();
        args[11] = &f.keys;
        args[12] = &f.text;
        args[13] = f.pageName.data();
        args[14] = &f.page;
        args[15] = &f.start;
        args[16] = &f.end;
        args[17] = &f.locked;
        args[19] = &kind;
        // The four sides are separate outputs, in the order left, right, top, bottom.
        for (int32 k = 0; k < 4; ++k)
            args[20 + k] = &f.bounds[k];
        f.result = Send(code, args, code == 592 ? kTarifexModuleCode : kCorvaneModuleCode);
    }

    static inline const PMRect kFrameOnPage{72, 72, 360, 200};
    UID textFrame = kInvalidUID;
    UIDRef story, frameRef;
};

TEST_F(TextLinkRequestsHost, ARangeTaggedIsReadBackWithItsTextRangeAndBounds)
{
    ASSERT_EQ(Apply(1271, 5, 9), 0);
    Found f;
    Next(f, 597, 0, 0, 2);
    ASSERT_EQ(f.result, 0);
    EXPECT_EQ(f.start, 5);
    EXPECT_EQ(f.end, 9);
    ASSERT_NE(f.text, nullptr);
    EXPECT_STREQ(f.text, "Name");
    EXPECT_EQ(Text(f.key.data()), "K1");
    EXPECT_EQ(Text(f.field.data()), "B");
    EXPECT_EQ(f.locked, 1);
    EXPECT_EQ(f.keys, nullptr) << "no auxiliary keys";
    EXPECT_EQ(f.page, 0);
    // Kind 2: page coordinates, so the word lies inside the frame's place
    // on the page, past its left edge by the width of "Dear ".
    const double left = f.bounds[0], right = f.bounds[1], top = f.bounds[2], bottom = f.bounds[3];
    EXPECT_GT(left, double(kFrameOnPage.left));
    EXPECT_LT(right, double(kFrameOnPage.right));
    EXPECT_LT(left, right);
    EXPECT_GE(top, double(kFrameOnPage.top));
    EXPECT_LT(top, bottom);
    EXPECT_LE(bottom, double(kFrameOnPage.bottom));
    // Kind 1, the frame's own coordinates: the same box, shifted.
    Found inner;
    Next(inner, 597, 0, 0, 1);
    ASSERT_EQ(inner.result, 0);
    EXPECT_NEAR(inner.bounds[1] - inner.bounds[0], right - left, 1e-6);
    EXPECT_NEAR(inner.bounds[3] - inner.bounds[2], bottom - top, 1e-6);

    // Before the link's end going back finds it; nothing lies after it.
    Found back;
    // Direction 1 searches backwards and 0 forwards. From 12 the link that ends at 9 lies behind,
    // so it is found.
    Next(back, 597, 12, 1, 0);
    EXPECT_EQ(back.result, 0);
    EXPECT_EQ(back.start, 5);
    EXPECT_EQ(back.bounds[0], 0.0) << "kind 0 writes no bounds";
    // Nothing lies before 0 going back or after 22 going forward. Position 9 misses as well,
    // because it is the end of the link and no longer part of it.
    for (const auto& [position, direction] : {std::pair<int32, uint8>{0, 1}, {22, 0}, {9, 0}}) {
        SCOPED_TRACE(testing::Message() << position << " " << int(direction));
        Found none;
        Next(none, 597, position, direction, 0);
        EXPECT_EQ(none.result, 1);
        EXPECT_EQ(Text(none.key.data()), "");
        EXPECT_EQ(Text(none.pageName.data()), "0");
        // The pointer held 0x1 before the call, so null shows that a miss clears the text too.
        EXPECT_EQ(none.text, nullptr);
    }
    Found graphic;
    const UIDRef graphicFrame(db, frame);
    Next(graphic, 597, 0, 0, 0, &graphicFrame);
    EXPECT_EQ(graphic.result, 1) << "not a text frame";

    // Bounds kind 5: -6077, the bounds as the sender left them.
    Found kind5;
    Next(kind5, 597, 0, 0, 5);
    EXPECT_EQ(kind5.result, -6077);
    for (const double b : kind5.bounds)
        EXPECT_EQ(b, 123.0);
}

// Ranges outside the story (or empty) are refused with -1 and the text
// keeps no tag; the price link keeps its keys, trimmed.
TEST_F(TextLinkRequestsHost, RangesOutsideTheStoryAreRefusedAndKeysReadBackJoined)
{
    // The story holds 23 characters and its closing one.
    struct Case {
        const char* what;
        // The start is unsigned and the end signed. Read as a signed number, 0xFFFFFFF0 would be
        // -16 and seem to lie before the end 3, yet the range must be refused.
        uint32 start;
        int32 end;
    } refused[] = {
        {"start equal to end", 5, 5},   {"end before start", 9, 5},        {"end past the story", 20, 25},
        {"end on the closing character", 20, 24}, {"start far past the story", 0xFFFFFFF0u, 3},
        {"a negative end", 0, -1},
    };
    for (const int32 code : {557, 1271})
        for (const Case& c : refused) {
            SCOPED_TRACE(testing::Message() << code << " " << c.what);
            EXPECT_EQ(Apply(code, c.start, c.end), -1);
            Found f;
            // Searches forward from the start of the story after each refusal. The first valid
            // link is made further down, so a hit here could only come from a refused range.
            Next(f, code == 557 ? 592 : 597, 0, 0, 0);
            EXPECT_EQ(f.result, 1) << "no tag was made";
        }
    EXPECT_EQ(Send(1271, {&story}), -1) << "positions missing";

    // An end of 23 is the last one allowed, just before the closing character; 24 was refused
    // above.
    ASSERT_EQ(Apply(557, 11, 23, " k1 , k2"), 0);
    Found f;
    Next(f, 592, 0, 0, 0);
    ASSERT_EQ(f.result, 0);
    EXPECT_EQ(f.start, 11);
    EXPECT_EQ(f.end, 23);
    EXPECT_STREQ(f.text, "welcome home");
    EXPECT_EQ(Text(f.criteria.data()), "ByKey");
    ASSERT_NE(f.keys, nullptr);
    EXPECT_STREQ(f.keys, "k1, k2");
    Found other;
    Next(other, 597, 0, 0, 0);
    EXPECT_EQ(other.result, 1) << "a price link is not seen in the merge product's mode";
    const std::string tooLong(70, 'k');
    // The range 0 to 4 is valid, so the refusal is due to the key alone.
    EXPECT_EQ(Apply(557, 0, 4, tooLong.c_str()), -1) << "a key the split refuses";
}

}  // namespace
