// The engine's rule requests answered by the real rules plug-in: the link
// rules of a merge (2005) with their deferred style and case actions (2022,
// 2037) on a real story, and the rules-tag senders (2001, 2002) with their
// kinds list and "no tag".
#include "rules/tests/RulebookHost.h"

#include <vector>

#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IStyles.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextModelCmds.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/ObjectModel.h"

using namespace rules_test;

namespace {

using EvaluateFn = int16 (*)(IDataBase*, UID, ConstStringPtr, Ptr*, int32*, int16, const void*, int32, int32, uint8*,
                             int16);
using DeferredFn = int16 (*)(ITextModel*, int32, int32, const char*, int32, ConstStringPtr);
using FrameTagFn = int16 (*)(IDataBase*, UID, uint8*, std::vector<int32>*);
using PageTagFn = int16 (*)(const UIDRef&, int32, uint8*, std::vector<int32>*);

// Calls the engine's own functions directly, so every answer passes through the real rules plug-in
// loaded by the base fixture. Each test loads its rule library first, then evaluates or tags
// against the one document and text frame made in SetUp.
class EngineRulesHost : public RulebookHost {
protected:
    void SetUp() override
    {
        RulebookHost::SetUp();
        Tick();   // the plug-in's first step: the engine hands its library over
        // The strings are mangled C++ names. The look-up goes by symbol alone, so the function
        // pointer types above have to agree with the parameter list encoded in each name; a
        // changed engine signature needs both updated.
        evaluate = Engine<EvaluateFn>("_Z28EvaluateLinkRulesWithActionsP9IDataBasejPKhPPcPisPK9dbLinkReciiPhs");
        charStyle = Engine<DeferredFn>("_Z24RequestDeferredCharStyleP10ITextModeliiPKciPKh");
        changeCase = Engine<DeferredFn>("_Z25RequestDeferredChangeCaseP10ITextModeliiPKciPKh");
        frameTag = Engine<FrameTagFn>("_Z19RequestFrameRuleTagP9IDataBasejPhPSt6vectorIiSaIiEE");
        pageTag = Engine<PageTagFn>("_Z18RequestPageRuleTagRK6UIDRefiPhPSt6vectorIiSaIiEE");
        // The name in this reply is put into every library stream the tests build, so that the
        // streams carry the name of the library in use. It is asked for only after the tick above.
        ModuleRequest name(528);
        name.Send(kDriverRoutingCodes, kCorvaneModuleCode);
        library = PStr(name.Reply().Bytes(56));
        doc = NewDoc();
        // The five characters of "Hallo" are what the 0 to 5 ranges of the style and case requests
        // cover.
        frame = host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(0, 0, 200, 50), u"Hallo");
    }

    // A missing symbol is reported by name and comes back as null. The check is an EXPECT because
    // a fatal assertion cannot be used in a function that returns a value.
    template <class Fn>
    Fn Engine(const char* symbol)
    {
        Fn fn = test_support::PlugInFunction<Fn>(host, "vdpcore.so", symbol);
        EXPECT_NE(fn, nullptr) << symbol;
        return fn;
    }

    EvaluateFn evaluate = nullptr;
    DeferredFn charStyle = nullptr, changeCase = nullptr;
    FrameTagFn frameTag = nullptr;
    PageTagFn pageTag = nullptr;
    std::string library;
    UIDRef doc;
    UID frame = kInvalidUID;
};

}  // namespace

// The same rule set is run with two data values, then the action it defers is sent to the story by
// hand, as the engine would do after placing the text. The second half tries the case action, with
// a name it does not know as the last one.
TEST_F(EngineRulesHost, LinkRulesChangeTheDataAndDeferTheStyleToTheText)
{
    Cond germany;
    germany.values = {"DE"};
    // Rules are tried in order: "DE" meets the first and gives "Hallo" with action 11 left over,
    // while "US" falls through to the rule without conditions and gives "Hello" with nothing
    // deferred.
    ASSERT_EQ(Load(LibraryStream(library, {Set{"Greeting", {Rule{{germany}, {{6, "Hallo"}, {11, "Bold"}}},
                                                            Rule{{}, {{6, "Hello"}}}}}})),
              0);
    struct Case {
        const char* data;
        const char* merged;
        int16 deferredKind;
    } cases[] = {{"DE", "Hallo", 11}, {"US", "Hello", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        // Two bytes with no terminator: the length travels separately, and for "DE" it goes in as
        // 2 and comes back as 5.
        Ptr data = NewPtr(2);
        std::memcpy(data, c.data, 2);
        Ptr sent = data;   // the engine's caller keeps its own block
        int32 length = 2;
        MatchList deferred;
        // The rule set's name is a Pascal string, its length 8 in the first byte. Both data and
        // length are passed by address because the evaluation may put another block in place of
        // the one sent.
        EXPECT_EQ(evaluate(doc.db, frame, reinterpret_cast<ConstStringPtr>("\x08Greeting"), &data, &length, 0, nullptr,
                           1, 1, reinterpret_cast<uint8*>(&deferred), 0),
                  0);
        EXPECT_EQ(std::string(data, size_t(length)), c.merged);
        // A replaced block is a second allocation to release; when the pointer is unchanged,
        // disposing of it here as well would free the same block twice.
        if (data != sent)
            DisposePtr(data);
        DisposePtr(sent);
        EXPECT_EQ(deferred.count, c.deferredKind ? 1 : 0);
        // Without a deferred action there is no first entry to look at, as in the "US" case.
        if (c.deferredKind) {
            EXPECT_EQ(deferred.entries[0].kind, c.deferredKind);
        }
    }

    // The main plug-in sends the deferred style once the text is placed.
    InterfacePtr<ICommand> made(TextStyleUtils::BuildNewStyleCmd(doc.db, kCharAttrStrandBoss, PMString("Bold"),
                                                                 kInvalidUID, AttributeBossList()));
    // The style has to exist before the request, which finds it by name. Its UID can be read from
    // the command only after processing.
    ASSERT_EQ(CmdUtils::ProcessCommand(made), kSuccess);
    const UID bold = TextStyleUtils::NewStyleUID(made);
    InterfacePtr<ITextModel> model(doc.db, host::StoryOfFrame(UIDRef(doc.db, frame)), IID_ITEXTMODEL);
    ASSERT_TRUE(model);
    const auto rule = reinterpret_cast<ConstStringPtr>("\x08Greeting");
    EXPECT_EQ(charStyle(model, 0, 5, "Bold", 1, rule), 0);
    EXPECT_EQ(model->GetStrandRun(kCharAttrStrandBoss, model->GetStrandRunIndexAt(kCharAttrStrandBoss, 0)).style, bold);

    // Emptied first so that the single alert counted below belongs to the request for the unknown
    // style.
    AlertLog::Clear();
    EXPECT_EQ(charStyle(model, 0, 5, "Missing", 1, rule), -1065);
    EXPECT_EQ(AlertLog::Records().size(), 1u);

    // Each change starts from the text the one before it left: HALLO, hallo, Hallo. The unknown
    // name at the end must answer -1069 and leave "Hallo" as it is.
    struct CaseChange {
        const char* name;
        const char16_t* text;
        int32 status;
    } changes[] = {{"UPPERCASE", u"HALLO", 0}, {"lowercase", u"hallo", 0}, {"Title Case", u"Hallo", 0},
                   {"Shout", u"Hallo", -1069}};
    for (const CaseChange& c : changes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(changeCase(model, 0, 5, c.name, 1, rule), c.status);
        EXPECT_EQ(host::FrameText(UIDRef(doc.db, frame)), c.text);
    }
}

// Each character run of a story as length, style and overrides, so that two
// states of the story's formatting compare whole.
std::vector<std::string> RunsOf(ITextModel* model)
{
    // Character runs come first and paragraph runs after them, in one list, so a lost or split run
    // of either kind makes two lists differ.
    std::vector<std::string> runs;
    for (ClassID strand : {kCharAttrStrandBoss, kParaAttrStrandBoss})
        for (int32 i = 0; i < model->GetStrandRunCount(strand); ++i) {
            const TextRun& run = model->GetStrandRun(strand, i);
            std::string r = std::to_string(run.length) + "/" + std::to_string(uint32(run.style));
            // Overrides are written with their class and raw data bytes, so a changed value shows
            // even when the attribute's class is the same.
            for (const TextAttribute& a : run.attributes)
                r += "/" + std::to_string(a.cls.Get()) + ":" + std::string(a.data.begin(), a.data.end());
            runs.push_back(r);
        }
    return runs;
}

// Builds a story with three kinds of formatting to lose (a style, an override and an anchored
// item), records its runs, and checks after each case change that only the letters differ.
TEST_F(EngineRulesHost, ChangingCaseKeepsEveryRunsFormattingAndTheInlineItems)
{
    // "big bold word" + an inline graphic + " tail": a character style on
    // "bold", a bold override on "word".
    const UIDRef frameRef(doc.db, frame);
    ASSERT_EQ(host::SetFrameText(frameRef, u"big bold word tail"), kSuccess);
    const UIDRef story(doc.db, host::StoryOfFrame(frameRef));
    InterfacePtr<ITextModel> model(story, IID_ITEXTMODEL);
    InterfacePtr<ITextModelCmds> cmds(story, IID_ITEXTMODELCMDS);
    ASSERT_TRUE(model && cmds);
    InterfacePtr<ICommand> made(TextStyleUtils::BuildNewStyleCmd(doc.db, kCharAttrStrandBoss, PMString("Emphasis"),
                                                                 kInvalidUID, AttributeBossList()));
    ASSERT_EQ(CmdUtils::ProcessCommand(made), kSuccess);
    // Position 4, length 4: "big " takes 0 to 3, so this is "bold". The override further down uses
    // 9 and 4 for "word" in the same way.
    InterfacePtr<ICommand> styled(cmds->ApplyStyleCmd(4, 4, TextStyleUtils::NewStyleUID(made), kCharAttrStrandBoss));
    ASSERT_EQ(CmdUtils::ProcessCommand(styled), kSuccess);
    InterfacePtr<ITextAttrString> bold(
        static_cast<ITextAttrString*>(hostsdk::CreateObject(kTextAttrFontStyleBoss, IID_ITEXTATTRSTRING)));
    bold->SetString(PMString("Bold"));
    AttributeBossList overrides;
    overrides.ApplyAttribute(bold);
    InterfacePtr<ICommand> boldWord(cmds->ApplyCmd(9, 4, overrides, kCharAttrStrandBoss));
    ASSERT_EQ(CmdUtils::ProcessCommand(boldWord), kSuccess);
    // Index 13 is right behind "word", before the space. The insertion comes last because it would
    // shift the positions used above if it stood earlier in the text.
    InterfacePtr<ICommand> inlined(OwnedItemUtils::BuildNewOwnedFrameCmd(story, 13, PMRect(0, 0, 20, 10), 0, 0,
                                                                         WideString(u"")));
    ASSERT_EQ(CmdUtils::ProcessCommand(inlined), kSuccess);
    // The command lists the holder first and the graphic inside it second.
    const UID holder = inlined->GetItemList()->At(0), graphic = inlined->GetItemList()->At(1);
    // Taken after the insertion, since the inline's own character changes the run lengths.
    const std::vector<std::string> formatting = RunsOf(model);
    // The text has 18 characters and the inline adds one, which makes 19; the total counts one
    // more at the story's end, and that one is kept out of the changed range.
    const int32 end = model->TotalLength() - 1;
    ASSERT_EQ(end, 19);

    // The literal is split because C and a are hexadecimal digits and would otherwise be read as
    // part of the \x04 escape. "\x08Greeting" needs no split, as G is not one.
    const auto rule = reinterpret_cast<ConstStringPtr>("\x04" "Case");
    // U+FFFC is the character that stands for the inline item in the text; it has to survive at
    // index 13. The changes build on each other, so "Sentence case" must also lower the capitals
    // left by "Title Case".
    struct Change {
        const char* name;
        const char16_t* text;
    } changes[] = {{"UPPERCASE", u"BIG BOLD WORD\uFFFC TAIL"},
                   {"lowercase", u"big bold word\uFFFC tail"},
                   {"Title Case", u"Big Bold Word\uFFFC Tail"},
                   {"Sentence case", u"Big bold word\uFFFC tail"}};
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(changeCase(model, 0, end, c.name, 1, rule), 0);
        EXPECT_EQ(model->GetText(0, end), c.text);
        EXPECT_EQ(RunsOf(model), formatting);
        // Fatal, because the next checks read the first owned item.
        ASSERT_EQ(model->GetOwnedItemCount(), 1);
        EXPECT_EQ(model->GetNthOwnedItem(0).index, 13);
        // The same holder UID shows that the anchor was left in place and not deleted and made
        // again.
        EXPECT_EQ(model->GetNthOwnedItem(0).holder, holder);
        EXPECT_TRUE(doc.db->IsValidUID(graphic)) << "the inline graphic stays";
    }

    // One undo step puts the case back.
    ASSERT_EQ(changeCase(model, 0, end, "UPPERCASE", 1, rule), 0);
    // A single Undo must bring back the last text of the loop, the sentence case one; a change
    // made of several undo steps would come back only in part.
    ASSERT_EQ(CmdUtils::GetCommandProcessor()->Undo(doc.db), kSuccess);
    EXPECT_EQ(model->GetText(0, end), u"Big bold word\uFFFC tail");
}

// Tags the frame and the page with one set, reads both back through the engine's senders, then
// asks for a frame and a page that have no tag.
TEST_F(EngineRulesHost, TagSendersReadKindsAndNoTag)
{
    ASSERT_EQ(Load(LibraryStream(library, {Set{"Tagged", {Rule{{}, {{25, "Back"}, {23, "B"}}}}}})), 0);
    // The tag record is filled by offset: version 2 in the first four bytes, the set name's length
    // 6 at byte 5 and its characters from byte 6. Everything else stays zero.
    std::string tag(588, '\0');
    const int32 two = 2;
    std::memcpy(tag.data(), &two, 4);
    tag[5] = 6;
    std::memcpy(tag.data() + 6, "Tagged", 6);
    // One record serves both requests: 2003 puts the tag on the frame, 2004 on the page that is
    // read back as page 1.
    for (int32 code : {2003, 2004}) {
        Record r;
        r.Put<IDataBase*>(88, doc.db);
        r.Put<IDataBase*>(96, doc.db);
        r.Put<int32>(104, int32(frame));
        r.Put<int32>(32, 1);
        r.Put<void*>(128, tag.data());
        ASSERT_EQ(Send(code, &r), 0);
    }
    uint8 read[588] = {};
    std::vector<int32> kinds;
    EXPECT_EQ(frameTag(doc.db, frame, read, &kinds), 0);
    // The kinds come in the order of the rule's actions, 25 before 23, not sorted.
    EXPECT_EQ(kinds, (std::vector<int32>{25, 23}));
    // Cleared so that the next comparison sees only what the page request delivers.
    kinds.clear();
    EXPECT_EQ(pageTag(doc, 1, read, &kinds), 0);
    EXPECT_EQ(kinds, (std::vector<int32>{25, 23}));

    const UID bare = host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(0, 60, 200, 90), u"x");
    std::memset(read, 0, sizeof read);
    // The kinds list is optional; null is passed here and the status alone tells that there is no
    // tag.
    EXPECT_EQ(frameTag(doc.db, bare, read, nullptr), -1004);
    EXPECT_EQ(pageTag(doc, 2, read, nullptr), -1005) << "no such page: no tag";
}
