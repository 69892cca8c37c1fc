// The tag and link conversion commands by the real engine, model and rules
// plug-ins in the host, reached by the convert-tags requests over the module
// bus: smart tags into text links and back in both product modes, each
// conversion one undo step; old tag frames into a page's rules tag and a
// frame's link and rules tag, the unmatched ones counted in one alert; a
// document of only tag frames left alone.
#include "tests/support/DataSourceHost.h"

#include <cstring>

#include "common/ModelInterfaces.h"
#include "common/ModuleBus.h"
#include "engine/shell/VXCVIDs.h"
#include "engine/tags/DataTagManager.h"
#include "engine/tags/LinkRecords.h"
#include "platform/host/Documents.h"
#include "platform/sdk/AttributeBossList.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/ICommandProcessor.h"
#include "platform/sdk/IGraphicStyle.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ISwatches.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/TextAttrUtils.h"
#include "platform/sdk/Utils.h"
#include "tests/support/PascalStrings.h"
#include "tests/support/ScriptRequests.h"

namespace {

using namespace engine_host_test;
using test_support::SetP;

using EncodeFn = int16 (*)(const dbLinkRec*, Ptr*, int16);
using DecodeFn = int16 (*)(Ptr, int16, dbLinkRec*, int16);
using SetModeFn = int16 (*)(int16, int16);
using FrameTagFn = int16 (*)(IDataBase*, UID, uint8*, std::vector<int32>*);
using PageTagFn = int16 (*)(const UIDRef&, int32, uint8*, std::vector<int32>*);

// The links and the typed smart tags in these tests name the extraction record "Name", so it has
// to exist here under that name.
const std::string kDefinition =
    "\"Tags\" recordDefinition;\r\t\"TARNELLDEF\" signature;\r\t\"Id\" keyField;\r"
    "\t1:\"Id\", 2:\"Name\" fieldName;\r\t0 dataAccessMode;\r\t0 dataType;\r\t44 fieldDelimiter;\r"
    "\t10 recordDelimiter;\r\tFALSE \"\" textQualifier;\r\r"
    "\t\"Name\" extractionRecord;\r\t\t\"Name\" field;\r\r";

using test_support::SendAsScripting;

// Fixture for the conversions: the helpers build text, smart tags or old tag frames, Convert sends
// the request over the module bus, and ReadTag, OwnerAt and FrameLink read back what the model
// holds afterwards.
class TagConversionsHost : public DataSourceHost {
protected:
    void SetUp() override
    {
        EngineHost::SetUp();
        ErrorUtils::PMResetGlobalErrorCode();
        // The second module is needed for the rules tags that the tag-frame tests read back
        // through frameTag and pageTag.
        ASSERT_TRUE(StartWithDefinition(kDefinition, "Tags", {"slugtags.so", "rulebook.so"}));
        ASSERT_EQ(SelectDefinition("Tags"), 0);
        encode = Engine<EncodeFn>("_Z16EncodeLinkRecordPK9dbLinkRecPPcs");
        decode = Engine<DecodeFn>("_Z16DecodeLinkRecordPcsP9dbLinkRecs");
        setMode = Engine<SetModeFn>("_Z14SetProductModess");
        // These two names spell out std::vector as libstdc++ mangles it, so the lookup depends on
        // that library as well as on the parameter types.
        frameTag = Engine<FrameTagFn>("_Z19RequestFrameRuleTagP9IDataBasejPhPSt6vectorIiSaIiEE");
        pageTag = Engine<PageTagFn>("_Z18RequestPageRuleTagRK6UIDRefiPhPSt6vectorIiSaIiEE");
        tagClass = Engine<ClassID (*)()>("_Z21GetDataTagAttrClassIDv");
        ASSERT_TRUE(encode && decode && setMode && frameTag && pageTag && tagClass);
        ISession* session = GetExecutionContextSession();
        ASSERT_TRUE(session);
        manager.reset(static_cast<IVXCVDataTagManager*>(session->QueryInterface(IID_IVXCVDATATAGMANAGER)));
        ASSERT_TRUE(manager);
        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
        // Alerts raised while starting up are dropped, so the tests count only those of their own
        // conversions.
        AlertLog::Clear();
    }
    void TearDown() override
    {
        // Null when SetUp stopped at an ASSERT before the lookup, since TearDown still runs then.
        if (setMode)
            setMode(0, 1);
        manager.reset();
        host::CloseAllDocuments();
        EngineHost::TearDown();
    }

    // The request's answer (R+0); the message itself must be taken.
    int32 Convert(int32 code, bool toTags, const UIDRef* document)
    {
        // Arguments travel as addresses, so the flag has to outlive Send. A null document pointer
        // is passed on as it is and means no document.
        const uint8 flag = toTags ? 1 : 0;
        ModuleRequest request(code);
        request.SetArg(0, document);
        request.SetArg(1, &flag);
        // Code 1233 goes to the Tarifex module and any other code to the Corvane one. Three
        // results are kept apart: Send tells whether the message was taken, Status whether it
        // failed, and ReplyResult is the conversion's own answer.
        EXPECT_EQ(request.Send(&SendAsScripting, code == 1233 ? kTarifexModuleCode : kCorvaneModuleCode), 0);
        EXPECT_EQ(request.Status(), 0);
        return request.ReplyResult();
    }
    void Info(tagDataRec& info, int16 mode)
    {
        // Tagging and reading back both fill the record here, so a lookup asks for the same owner
        // and fields that the tag was applied with. Only the owner depends on the mode.
        info[0] = PMString(mode == 0 ? "Corvane" : "Tarifex");
        info[1] = PMString("Highlight");
        info[2] = PMString("Green");
        info[3] = PMString("Spare");
    }
    UID TextFrame(const std::u16string& text, const PMRect& bounds = PMRect(36, 100, 400, 200))
    {
        return host::CreateTextFrame(doc, host::PageUID(doc, 0), bounds, text);
    }
    InterfacePtr<ITextModel> Model(UID frame)
    {
        return InterfacePtr<ITextModel>(doc.db, host::StoryOfFrame(UIDRef(doc.db, frame)), IID_ITEXTMODEL);
    }
    std::u16string Text(UID frame) { return host::StoryText(UIDRef(doc.db, host::StoryOfFrame(UIDRef(doc.db, frame)))); }
    void TagWord(UID frame, const std::u16string& word, const dbLinkRec& link, int16 mode)
    {
        // A word that is not found gives npos, which becomes -1 as an int32 and is caught by the
        // next line. The first occurrence is the one tagged. The mode here only picks the owner
        // name; the engine's product mode is up to the caller.
        const int32 at = int32(Text(frame).find(word));
        ASSERT_GE(at, 0);
        Ptr blob = nullptr;
        ASSERT_EQ(encode(&link, &blob, 0), 0);
        tagDataRec info;
        Info(info, mode);
        ASSERT_EQ(manager->ApplyDataTag(Model(frame), info, blob, at, int32(word.size())), 0);
    }
    // The tag over the position: its range and link (start -1 when none).
    struct TagAt {
        int32 start = -1, length = -1;
        dbLinkRec link{};
    };
    TagAt ReadTag(UID frame, int32 position, int16 mode)
    {
        TagAt tag;
        tagDataRec info;
        Info(info, mode);
        int32 start = position, length = 0;
        Ptr blob = nullptr;
        // The lookup fills in the range of the whole tag, which may begin before the position
        // asked about.
        manager->GetDataTagAt(Model(frame), info, &start, &length, &blob, &tag.start, &tag.length);
        if (blob) {
            EXPECT_EQ(decode(blob, 1, &tag.link, 0), 0);
        } else {
            // Without a blob there is no tag, so whatever the call left in start is replaced by
            // the -1 the tests check for.
            tag.start = -1;
        }
        return tag;
    }
    // The owner name of the data-tag attribute at the position ("" none).
    std::string OwnerAt(UID frame, int32 position)
    {
        // This reads the attribute itself, whatever its owner, where ReadTag asks for one owner's
        // tag. It can therefore show that a run of the other mode kept its tag.
        const AttributeBossList all = Utils<ITextAttributeUtils>()->GatherAttributes(
            UIDRef(doc.db, host::StoryOfFrame(UIDRef(doc.db, frame))), position);
        InterfacePtr<IVXCVDataTagTextAttr> tag(
            static_cast<IVXCVDataTagTextAttr*>(all.QueryByClassID(tagClass(), IID_IVXCVDATATAGTEXTATTR)));
        return tag ? tag->GetOwnerName().GetUTF8String() : "";
    }
    UID Magenta()
    {
        // The name gives percentages while the command takes fractions, so M=100 is passed as 1.
        // The swatch is made once per document and looked up again after the command to get its
        // UID.
        const PMString name("C=0 M=100 Y=0 K=0");
        UID swatch = Utils<ISwatchUtils>()->FindSwatch(doc.db, name);
        if (swatch == kInvalidUID) {
            InterfacePtr<ICommand> make(Utils<ISwatchUtils>()->QueryNewProcessCMYKSwatchCmd(doc.db, name, 0, 1, 0, 0));
            EXPECT_EQ(CmdUtils::ProcessCommand(make), kSuccess);
            swatch = Utils<ISwatchUtils>()->FindSwatch(doc.db, name);
        }
        return swatch;
    }
    UID TagFrame(const PMRect& bounds, const std::u16string& markup)
    {
        // An old tag frame is built from the marker text, a 10-point magenta stroke and the
        // nonprinting flag. The plain frame in the test below has none of these and must come
        // through unchanged.
        const UID frame = TextFrame(u"_ZPXTAGGEDTEXT_" + markup, bounds);
        InterfacePtr<IGraphicStyle> style(doc.db, frame, IID_IGRAPHICSTYLE);
        EXPECT_TRUE(style);
        style->Apply(GraphicAttributeUtils::StrokeColor(Magenta()));
        style->Apply(GraphicAttributeUtils::StrokeWeight(10));
        style->SetNonPrinting(1);
        return frame;
    }
    dbLinkRec FrameLink(UID frame)
    {
        // Zeroed first, so a frame without a link gives a key of length 0, which the undo check
        // relies on.
        dbLinkRec link{};
        tagDataRec info;
        Info(info, 0);
        Ptr blob = nullptr;
        manager->GetFrameLinkBlob(doc.db, frame, info, &blob);
        if (blob) {
            EXPECT_EQ(decode(blob, 1, &link, 0), 0);
        }
        return link;
    }
    // The rule name is a Pascal string that starts at byte 5 of the tag.
    static std::string RuleName(const uint8* tag) { return test_support::Text(tag + 5); }
    void Undo() { ASSERT_EQ(CmdUtils::GetCommandProcessor()->Undo(doc.db), kSuccess); }

    UIDRef doc;
    InterfacePtr<IVXCVDataTagManager> manager;
    EncodeFn encode = nullptr;
    DecodeFn decode = nullptr;
    SetModeFn setMode = nullptr;
    FrameTagFn frameTag = nullptr;
    PageTagFn pageTag = nullptr;
    ClassID (*tagClass)() = nullptr;
};

}  // namespace

// Smart tags to links and back in each product mode: the third field is the
// rule set in Corvane mode and the search criteria in Tarifex mode; a tag of
// the other mode is never converted; each conversion is undone in one step.
TEST_F(TagConversionsHost, SmartTagsBecomeLinksAndLinksSmartTagsEachInOneUndoStep)
{
    struct Case {
        int32 code;
        int16 mode;
    } cases[] = {{1257, 0}, {1233, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The fields are key, extraction record, rule set or search criteria, and style. The
        // second tag leaves the last two empty, to show that empty fields survive the trip there
        // and back.
        const std::u16string typed = u"Dear <!$12; Name; Rules; Body; : >Ann<!!>, and <!$7; Name; ; ; : >Bo<!!>.";
        const UID frame = TextFrame(typed);
        // A run of the other mode, which neither direction touches.
        const UID other = TextFrame(u"Other", PMRect(36, 300, 400, 360));
        dbLinkRec foreign{};
        SetP(foreign.key, "9");
        SetP(foreign.extractionRecord, "Name");
        // The engine stays in the other mode when the first request goes out, so the conversion
        // has to follow the request and not the mode it finds.
        setMode(int16(1 - c.mode), 1);
        TagWord(other, u"Other", foreign, int16(1 - c.mode));

        EXPECT_EQ(Convert(c.code, false, &doc), 0);
        EXPECT_EQ(Text(frame), u"Dear Ann, and Bo.");
        // "Dear " is 5 characters, so Ann covers 5 to 7; the 6 characters of ", and " then put Bo
        // at 14.
        TagAt ann = ReadTag(frame, 5, c.mode);
        EXPECT_EQ(ann.start, 5);
        EXPECT_EQ(ann.length, 3);
        EXPECT_EQ(test_support::Text(ann.link.key), "12");
        EXPECT_EQ(test_support::Text(ann.link.extractionRecord), "Name");
        EXPECT_EQ(test_support::Text(ann.link.styleRecord), "Body");
        EXPECT_EQ(test_support::Text(c.mode == 0 ? ann.link.ruleName : ann.link.searchCriteria), "Rules");
        EXPECT_EQ(ReadTag(frame, 14, c.mode).start, 14);
        // One Undo has to bring back the markup of both tags and remove both links, or the
        // conversion was more than one step.
        Undo();
        EXPECT_EQ(Text(frame), typed);
        EXPECT_EQ(ReadTag(frame, 5, c.mode).start, -1);

        EXPECT_EQ(Convert(c.code, false, &doc), 0);
        EXPECT_EQ(Convert(c.code, true, &doc), 0);
        EXPECT_EQ(Text(frame), u"Dear <!$12; Name; Rules; Body; : >Ann<!!>, and <!$7; Name; ; ; : >Bo<!!>.");
        // The opening markup is 29 characters long, so 5 + 29 = 34 is the A of Ann in the
        // rewritten text.
        EXPECT_EQ(ReadTag(frame, 34, c.mode).start, -1) << "the written run carries no tag";
        EXPECT_EQ(Text(other), u"Other");
        setMode(int16(1 - c.mode), 1);
        EXPECT_EQ(OwnerAt(other, 0), c.mode == 0 ? "Tarifex" : "Corvane");
        setMode(c.mode, 1);
        // Only the conversion back to smart tags is undone, so the links of the first conversion
        // must be there again, with their keys.
        Undo();
        EXPECT_EQ(Text(frame), u"Dear Ann, and Bo.");
        EXPECT_EQ(test_support::Text(ReadTag(frame, 5, c.mode).link.key), "12");

        // A request converts the whole document, so frames left here would be converted again in
        // the next case.
        host::DeleteItem(UIDRef(doc.db, frame));
        host::DeleteItem(UIDRef(doc.db, other));
    }
    EXPECT_EQ(AlertsOf(AlertKind::Error), 0u);
    // No document: 1, whichever the direction.
    EXPECT_EQ(Convert(1257, false, nullptr), 1);
    EXPECT_EQ(Convert(1233, true, nullptr), 1);
}

// A page tag frame gives its page a rules tag; a frame tag frame gives the
// frame it covers a link and a rules tag; both are deleted. The one that
// covers nothing stays and is counted in one alert.
TEST_F(TagConversionsHost, TagFramesBecomeRulesTagsAndFrameLinks)
{
    const UID page = TagFrame(PMRect(0, 0, 72, 72), u"<PR> Rule1</PR>");
    const UID standard = host::CreateGraphicFrame(doc, host::PageUID(doc, 0), PMRect(100, 100, 200, 160));
    // Shifted by one point from the standard frame, so the match has to allow a small offset.
    const UID covering = TagFrame(PMRect(101, 101, 201, 161), u"<BT>NAME</BT><BR> Rule2</BR>");
    dbLinkRec link{};
    SetP(link.key, "5");
    SetP(link.extractionRecord, "Name");
    // The link that the standard frame receives comes from this tag on the word NAME, not from the
    // markup, hence the key "5" checked below.
    TagWord(covering, u"NAME", link, 0);
    // No standard frame lies under these bounds, which makes this the one frame the alert counts.
    const UID lonely = TagFrame(PMRect(300, 400, 380, 460), u"<BT>x</BT>");
    const UID plainText = TextFrame(u"plain", PMRect(36, 500, 200, 560));

    EXPECT_EQ(Convert(1257, false, &doc), 0);
    uint8 tag[588] = {};
    // Pages count from 1 here, while host::PageUID calls the same page 0.
    ASSERT_EQ(pageTag(doc, 1, tag, nullptr), 0);
    EXPECT_EQ(RuleName(tag), "Rule1") << "the character after <PR> is not part of the name";
    // Cleared so that Rule1 cannot remain in the buffer and be taken for the frame's answer.
    std::memset(tag, 0, sizeof tag);
    ASSERT_EQ(frameTag(doc.db, standard, tag, nullptr), 0);
    EXPECT_EQ(RuleName(tag), "Rule2");
    EXPECT_EQ(test_support::Text(FrameLink(standard).key), "5");
    EXPECT_FALSE(doc.db->IsValidUID(page));
    EXPECT_FALSE(doc.db->IsValidUID(covering));
    EXPECT_TRUE(doc.db->IsValidUID(lonely));
    EXPECT_EQ(Text(plainText), u"plain");
    ASSERT_EQ(AlertsOf(AlertKind::Error), 1u);
    EXPECT_EQ(AlertLog::Records().back().text,
              "This document contains 1 ZPX Tag frame(s) with no corresponding standard frame.");

    // The whole conversion is one step.
    Undo();
    EXPECT_TRUE(doc.db->IsValidUID(page));
    EXPECT_TRUE(doc.db->IsValidUID(covering));
    // A length byte of 0 means the standard frame has lost its link again.
    EXPECT_EQ(FrameLink(standard).key[0], 0);
}

// The page tag frame has the same markup as the one converted in the test above; what differs is
// that no ordinary frame is present. Then nothing is converted or deleted, and no alert counts the
// unmatched frame.
TEST_F(TagConversionsHost, ADocumentOfOnlyTagFramesIsLeftAlone)
{
    const UID page = TagFrame(PMRect(0, 0, 72, 72), u"<PR> Rule1</PR>");
    const UID frame = TagFrame(PMRect(101, 101, 201, 161), u"<BT>x</BT>");
    EXPECT_EQ(Convert(1257, false, &doc), 0);
    EXPECT_TRUE(doc.db->IsValidUID(page));
    EXPECT_TRUE(doc.db->IsValidUID(frame));
    uint8 tag[588] = {};
    // The result is not checked: if nothing is written, the zeroed buffer reads as an empty rule
    // name, which is what the next line expects.
    pageTag(doc, 1, tag, nullptr);
    EXPECT_EQ(RuleName(tag), "");
    EXPECT_EQ(AlertsOf(AlertKind::Error), 0u);
}
