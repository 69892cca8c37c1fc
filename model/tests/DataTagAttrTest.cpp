// The data-tag text and table attributes: their defaults and stream form,
// the tagged-text value with its import rules and escaped stream form, the
// text adornment of the report, and the command that clears table
// overrides.
#include "tests/support/ModelHostFixture.h"
#include "platform/host/HostCommands.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IAttrImportExport.h"
#include "platform/sdk/IAttrReport.h"
#include "platform/sdk/ITableModel.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/StreamUtil.h"

using namespace model_test;

namespace {

// Creates attributes by class ID, reaches them through their interfaces and compares texts, bytes
// and host state with values written out by hand. Make, Fill and Stream are the shared steps: a
// new object, a known record put into it, and the bytes the host streams for it. The stream and
// tagged-text tests work on free-standing attributes, while the adornment and table tests apply
// them to a document through host commands.
template <class I>
InterfacePtr<I> Make(ClassID cls, PMIID iid)
{
    return InterfacePtr<I>(static_cast<I*>(CreateObject(cls, iid)));
}

// The blob goes in as a new block that the attribute takes over, so callers have nothing to
// dispose of. The texts are fixed so that tests can spell out results such as
// "Corvane_Highlight_Green_Spare".
void Fill(IVXCVDataTagAttr* a, uint32 id, const Bytes& blob)
{
    a->SetOwnerName(PMString("Corvane"));
    a->SetSecondText(PMString("Highlight"));
    a->SetThirdText(PMString("Green"));
    a->SetFourthText(PMString("Spare"));
    a->SetTagId(&id);
    a->SetBlob(BlockOf(blob));
}

Bytes Stream(const IPMUnknown* attr)
{
    TextAttribute a;
    EXPECT_TRUE(hostsdk::StreamAttribute(attr, &a));
    return a.data;
}

class DataTagAttr : public ModelHost {};

}  // namespace

TEST_F(DataTagAttr, NewAttributesAreEmptyAndStreamAlike)
{
    auto text = Make<IVXCVDataTagTextAttr>(kVXCVDataTagTextAttrBoss, IID_IVXCVDATATAGTEXTATTR);
    auto table = Make<IKRLDataTagTableAttr>(kKRLDataTagTableAttrBoss, IID_IKRLDATATAGTABLEATTR);
    ASSERT_TRUE(text && table);
    for (IVXCVDataTagAttr* a : {static_cast<IVXCVDataTagAttr*>(text.get()), static_cast<IVXCVDataTagAttr*>(table.get())}) {
        EXPECT_EQ(*a->GetTagId(), 0u);
        EXPECT_TRUE(a->GetOwnerName().IsEmpty());
        EXPECT_EQ(a->GetBlobSize(), 0);
        EXPECT_EQ(a->GetBlobPtr(), nullptr);
        // Three underscores separate the four empty texts, and the angle brackets stand around the
        // whole.
        EXPECT_EQ(a->GetJoinedText().GetUTF8String(), "<___>");
    }
    // 24 zero bytes: four for the tag ID, four for each of the four empty texts and four for the
    // blob length.
    EXPECT_EQ(Stream(text), Bytes(4 + 16 + 4, 0));
    EXPECT_EQ(Stream(table), Stream(text));

    // SetBlob keeps the block it already holds, and null leaves none.
    Ptr b = BlockOf({1});
    text->SetBlob(b);
    // The attribute already owns this block. Freeing the old blob before storing the new one would
    // leave it holding a dead pointer, which the next check would read.
    text->SetBlob(b);
    EXPECT_EQ(BytesOf(text->GetBlobPtr()), Bytes{1});
    text->SetBlob(nullptr);
    EXPECT_EQ(text->GetBlobPtr(), nullptr);
    EXPECT_EQ(text->GetBlobSize(), 0);
}

TEST_F(DataTagAttr, DamagedBytesGiveNoAttribute)
{
    auto text = Make<IVXCVDataTagTextAttr>(kVXCVDataTagTextAttrBoss, IID_IVXCVDATATAGTEXTATTR);
    Fill(text, 42, {1, 0xAB});
    TextAttribute good;
    ASSERT_TRUE(hostsdk::StreamAttribute(text, &good));
    InterfacePtr<IVXCVDataTagTextAttr> back(
        static_cast<IVXCVDataTagTextAttr*>(hostsdk::CreateAttribute(good, IID_IVXCVDATATAGTEXTATTR)));
    // The undamaged bytes must read back first, so that the failures below can be put down to the
    // damage alone.
    ASSERT_TRUE(back);
    EXPECT_EQ(*back->GetTagId(), 42u);
    EXPECT_EQ(BytesOf(back->GetBlobPtr()), (Bytes{1, 0xAB}));
    EXPECT_EQ(back->GetFourthText().GetUTF8String(), "Spare");

    TextAttribute cut = good;
    cut.data.pop_back();   // the blob is one byte short of its length
    EXPECT_EQ(hostsdk::CreateAttribute(cut, IID_IVXCVDATATAGTEXTATTR), nullptr);
    TextAttribute huge = good;
    // The data ends with four length bytes and two blob bytes, so size - 6 is the first length
    // byte. The length turns from 2 into 0x7F000002, far more than the stream holds.
    huge.data[huge.data.size() - 6] = 0x7F;   // the length's high byte
    EXPECT_EQ(hostsdk::CreateAttribute(huge, IID_IVXCVDATATAGTEXTATTR), nullptr);
}

TEST_F(DataTagAttr, TaggedTextValueExportsAndImports)
{
    auto attr = Make<IVXCVDataTagTextAttr>(kVXCVDataTagTextAttrBoss, IID_IVXCVDATATAGTEXTATTR);
    Fill(attr, 42, {0x01, 0xAB});
    InterfacePtr<IAttrImportExport> ie(attr, IID_IATTRIMPORTEXPORT);
    ASSERT_TRUE(ie);
    PMString key;
    ie->GetNameKey(key);
    EXPECT_EQ(key.GetUTF8String(), "0xC3900kVXCV_M_DataTagBossTagNameKey");
    EXPECT_EQ(ie->GetInterfaceID(), IID_IVXCVDATATAGTEXTATTR);
    EXPECT_EQ(ie->GetClassID(), kVXCVDataTagTextAttrBoss);
    PMString text;
    ie->Export(text);
    EXPECT_EQ(text.GetUTF8String(), "Corvane_Highlight_Green_Spare_42_01AB");

    // The same interface on the other class must give the other name key, since the key follows
    // the object's class.
    auto other = Make<IVXCVDataTagTextAttr>(kVXDataTagTextAttrBoss, IID_IVXCVDATATAGTEXTATTR);
    InterfacePtr<IAttrImportExport> oie(other, IID_IATTRIMPORTEXPORT);
    oie->GetNameKey(key);
    EXPECT_EQ(key.GetUTF8String(), "0xC3900kVX_M_DataTagBossTagNameKey");

    // In "0G1h2" the G and h are skipped: 0 and 1 make 0x01, and the unpaired 2 becomes the high
    // nibble of 0x20. "x" is no number, and the texts with too few underscores never fill the
    // number field, so these answer 1. Empty text answers 3 before anything is cut.
    struct Case {
        const char* text;
        int32 answer;
        uint32 id;
        Bytes blob;
        const char* owner;
    } cases[] = {
        {"Corvane_Highlight_Green_Spare_42_01AB", 0, 42, {0x01, 0xAB}, "Corvane"},
        {"A_B_C_D_7_0G1h2", 0, 7, {0x01, 0x20}, "A"},
        {"A_B_C_D_x_01", 1, 0, {}, ""},
        {"A_B_rest", 1, 0, {}, ""},
        {"nothing", 1, 0, {}, ""},
        {"", 3, 0, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new attribute for each case lets the zero ID, missing blob and empty owner show that a
        // refused import set nothing.
        auto fresh = Make<IVXCVDataTagTextAttr>(kVXCVDataTagTextAttrBoss, IID_IVXCVDATATAGTEXTATTR);
        InterfacePtr<IAttrImportExport> in(fresh, IID_IATTRIMPORTEXPORT);
        EXPECT_EQ(in->Import(PMString(c.text)), c.answer);
        EXPECT_EQ(*fresh->GetTagId(), c.id);
        EXPECT_EQ(BytesOf(fresh->GetBlobPtr()), c.blob);
        EXPECT_EQ(fresh->GetOwnerName().GetUTF8String(), c.owner);
    }
}

TEST_F(DataTagAttr, TheStreamFormEscapesWhatIsNotPlain)
{
    auto attr = Make<IVXCVDataTagTextAttr>(kVXCVDataTagTextAttrBoss, IID_IVXCVDATATAGTEXTATTR);
    Fill(attr, 42, {0x01, 0xAB});
    // The two escaped bytes are the UTF-8 form of U+00E9, a character above 0x7F that counts as
    // plain.
    attr->SetFourthText(PMString::FromUTF8("a<b> \xC3\xA9-x.y"));
    InterfacePtr<IAttrImportExport> ie(attr, IID_IATTRIMPORTEXPORT);
    Bytes platform, utf16;
    {
        InterfacePtr<IPMStream> w(StreamUtil::CreatePointerStreamWrite(platform));
        // One stream goes through ReadWriteTagged, which passes a writing stream on to
        // WriteTagged, and the other calls WriteTagged directly, so both entries are exercised.
        ie->ReadWriteTagged(w, kTaggedTextPlatform);
        InterfacePtr<IPMStream> u(StreamUtil::CreatePointerStreamWrite(utf16));
        ie->WriteTagged(u, kTaggedTextUTF16);
    }
    // The field separators are escaped too, because the whole exported text passes through the
    // filter. U+00E9 gets no backslash and becomes the single Mac Roman byte 0x8E.
    const std::string expected = "Corvane\\_Highlight\\_Green\\_a\\<b\\> \x8E-x.y\\_42\\_01AB";
    EXPECT_EQ(std::string(platform.begin(), platform.end()), expected);
    ASSERT_EQ(utf16.size() % 2, 0u);
    std::u16string units;
    // The units are rebuilt high byte first, the order in which the stream stores an int16.
    for (size_t i = 0; i < utf16.size(); i += 2)
        units.push_back(char16_t((utf16[i] << 8) | utf16[i + 1]));
    EXPECT_EQ(units, u"Corvane\\_Highlight\\_Green\\_a\\<b\\> \u00e9-x.y\\_42\\_01AB");
}

TEST_F(DataTagAttr, TheReportAsksForTheTextAdornmentOfItsMode)
{
    const UIDRef doc = NewDoc();
    const UIDRef frame = NewFrame(doc, u"tagged text");
    const UIDRef story(doc.db, host::StoryOfFrame(frame));
    struct Case {
        ClassID cls;
        const char* owner;
        std::vector<TextAdornment> adornments;
    } cases[] = {
        {kVXCVDataTagTextAttrBoss, "Corvane", {{kVXCVDataTagTextAdornmentBoss, kVXCVDataTagTextAttrBoss, 0}}},
        {kVXDataTagTextAttrBoss, "Tarifex", {{kVXDataTagTextAdornmentBoss, kVXDataTagTextAttrBoss, 0}}},
        {kVXCVDataTagTextAttrBoss, "", {}},
    };
    for (const Case& c : cases) {
        auto attr = Make<IVXCVDataTagTextAttr>(c.cls, IID_IVXCVDATATAGTEXTATTR);
        attr->SetOwnerName(PMString(c.owner));
        AttributeBossList list;
        list.ApplyAttribute(attr);
        // The cases share one story, so both classes are removed each time. Otherwise the Tarifex
        // attribute of the second case would still be there in the third, which expects no
        // adornment.
        std::vector<ClassID> remove = {kVXCVDataTagTextAttrBoss, kVXDataTagTextAttrBoss};
        ASSERT_EQ(host::cmds::ApplyTextAttributes(story, 0, 6, list, remove), kSuccess);
        EXPECT_EQ(host::TextAdornmentsAt(story, 2), c.adornments);
        // Position 2 lies inside the tagged range that starts at 0, and position 8 lies beyond it
        // but still within the 11 characters of the story.
        EXPECT_TRUE(host::TextAdornmentsAt(story, 8).empty());
    }
    EXPECT_TRUE(AlertLog::Records().empty());
}

TEST_F(DataTagAttr, ClearingTableOverrides)
{
    const UIDRef doc = NewDoc();
    const UIDRef frame = NewFrame(doc, u"x");
    const UID t1 = host::CreateTable(frame, 1, 1), t2 = host::CreateTable(frame, 2, 2);
    auto tag = Make<IKRLDataTagTableAttr>(kKRLDataTagTableAttrBoss, IID_IKRLDATATAGTABLEATTR);
    Fill(tag, 5, {1, 2});
    AttributeBossList list;
    list.ApplyAttribute(tag);
    UIDList tables(doc.db);
    tables.Append(t1);
    tables.Append(t2);
    ASSERT_EQ(host::cmds::ApplyTableAttributes(tables, list), kSuccess);
    auto has = [&](UID t) {
        InterfacePtr<ITableAttrModifier> m(doc.db, t, IID_ITABLEATTRMODIFIER);
        return m && m->FindOverride(kKRLDataTagTableAttrBoss) != nullptr;
    };
    ASSERT_TRUE(has(t1) && has(t2));

    auto clear = [&](const UIDList& items, const AttributeBossList& what) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kKRLClearTableOverridesCmdBoss));
        InterfacePtr<IKRLClearTableOverridesCmdData> data(cmd, IID_IKRLCLEARTABLEOVERRIDESCMDDATA);
        EXPECT_TRUE(cmd && data);
        data->SetAttributeList(what);
        cmd->SetItemList(items);
        // An error code left by an earlier, deliberately failing call must not colour the result
        // of this one.
        ErrorUtils::PMResetGlobalErrorCode();
        return CmdUtils::ProcessCommand(cmd);
    };
    // An empty list, or an item that is no table, fails and changes nothing.
    EXPECT_EQ(clear(tables, AttributeBossList()), kFailure);
    UIDList mixed(doc.db);
    // The frame stands between the tables on purpose: a command that cleared item by item would
    // already have changed t1 when it met the frame. Both overrides must survive, so the items
    // have to be checked before the first change.
    mixed.Append(t1);
    mixed.Append(frame.uid);
    mixed.Append(t2);
    EXPECT_EQ(clear(mixed, list), kFailure);
    EXPECT_TRUE(has(t1) && has(t2));

    EXPECT_EQ(clear(tables, list), kSuccess);
    EXPECT_FALSE(has(t1));
    EXPECT_FALSE(has(t2));
}
