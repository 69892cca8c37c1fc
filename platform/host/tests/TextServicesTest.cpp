// The host's text services as plug-ins use them: every host attribute class
// applied on its strand, saved, reopened and undone; the paragraph strand's
// whole paragraphs; composition that reacts to size, font, alignment and
// the other attributes; styles and swatches by name; gather, apply and clear
// as single commands; scratch stories moved and deleted; inline and anchored
// frames and text on a path that save, reopen, undo and go with their text.
#include <functional>
#include <set>

#include "DocumentTestSupport.h"
#include "platform/host/HostCommands.h"
#include "platform/host/TextModelSupport.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IComposeScanner.h"
#include "platform/sdk/IFontMgr.h"
#include "platform/sdk/IGraphicFrameData.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IPageItemTypeUtils.h"
#include "platform/sdk/IPageItemUtils.h"
#include "platform/sdk/IPathTextData.h"
#include "platform/sdk/IStoryList.h"
#include "platform/sdk/IStoryMoveUtils.h"
#include "platform/sdk/IStyles.h"
#include "platform/sdk/ISwatches.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextModelCmds.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/TextAttrUtils.h"
#include "platform/sdk/Utils.h"

using namespace testdoc;

namespace {

// A strand's runs as plain values, for comparing before and after.
struct RunView {
    int32 length;
    UID style;
    std::vector<TextAttribute> attributes;
    // Defaulted equality goes member by member, with the attributes in the order they are stored.
    // Views of the same text therefore differ when it is merely split into runs in another way.
    bool operator==(const RunView&) const = default;
};
using StrandView = std::vector<RunView>;

// Each test starts from a new document with one text frame on its first page, and names text by
// index: the first paragraph fills 0 to 20 with its return at 20, the second 21 to 31 with its
// return at 31, "Third" 32 to 36, and the closing character stands at 37. Changes go in as
// commands or as direct model calls; View and Lines then copy out runs and composed lines to
// compare.
class TextServices : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        doc = NewDoc();
        page = host::PageUID(doc, 0);
        frame = host::CreateTextFrame(doc, page, PMRect(0, 0, 400, 200), u"First paragraph here\rSecond one\rThird");
        story = Story(frame);
    }
    UIDRef Story(UID f) { return UIDRef(doc.db, host::StoryOfFrame(UIDRef(doc.db, f))); }
    // The model belongs to the open document. A test that keeps it in a variable resets it before
    // SaveAndReopen closes that document.
    InterfacePtr<ITextModel> Model(const UIDRef& s) { return InterfacePtr<ITextModel>(s, IID_ITEXTMODEL); }
    // The cast checks nothing and relies on doc.db being a host database. It gives the tests Undo
    // and Redo on the document without going through the command processor.
    host::Database* DB() { return static_cast<host::Database*>(doc.db); }
    // A null command counts as kFailure, so a test of a refused change holds whether the builder
    // makes no command or the command fails when processed. The global error code is cleared in
    // both cases, so that an expected failure does not linger into the next command.
    ErrorCode Run(ICommand* made)
    {
        InterfacePtr<ICommand> cmd(made);
        const ErrorCode err = cmd ? CmdUtils::ProcessCommand(cmd) : kFailure;
        ErrorUtils::PMResetGlobalErrorCode();
        return err;
    }
    // Copies the runs' values out, so that a view outlasts later edits and even the closing of the
    // document. Without a model the view is empty.
    StrandView View(const UIDRef& s, ClassID strand)
    {
        StrandView v;
        InterfacePtr<ITextModel> m = Model(s);
        for (int32 i = 0; m && i < m->GetStrandRunCount(strand); ++i) {
            const TextRun& r = m->GetStrandRun(strand, i);
            v.push_back(RunView{r.length, r.style, r.attributes});
        }
        return v;
    }
    // Saves, closes and reopens the document; the reopened file serialises
    // exactly as the document did.
    void SaveAndReopen(const char* name)
    {
        const std::string before = Serialized(doc);
        const IDFile file = FileIn(name);
        ASSERT_EQ(host::SaveDocumentAs(doc, file), kSuccess);
        ASSERT_EQ(host::CloseDocument(doc), kSuccess);
        ASSERT_EQ(host::OpenDocument(file, &doc), kSuccess);
        EXPECT_EQ(Serialized(doc), before);
        // OpenDocument renews doc, but story would still point at the closed database. Its UID
        // stays good, since the file keeps UIDs; for the same reason page, frame and the UIDs that
        // tests hold need no renewal.
        story.db = doc.db;
    }
    // The list is empty when the story has no scanner. Callers read the first line with at(0),
    // which throws on an empty list instead of reading past its end.
    std::vector<ComposedLine> Lines(const UIDRef& s)
    {
        InterfacePtr<IComposeScanner> scan(s, IID_ICOMPOSESCANNER);
        std::vector<ComposedLine> out;
        for (int32 i = 0; scan && i < scan->GetLineCount(); ++i) {
            ComposedLine l;
            scan->GetLine(i, &l);
            out.push_back(l);
        }
        return out;
    }
public:
    // Public, like FontFamily below, because the lambdas in the case tables call it from outside
    // the class.
    UID Swatch(const char* name) { return Utils<ISwatchUtils>()->FindSwatch(doc.db, PMString(name)); }
    UID FontFamily(const char* name)
    {
        InterfacePtr<IDocFontMgr> fonts(doc.db, doc.uid, IID_IDOCFONTMGR);
        // Added before it is looked up, so that the document has a UID to answer for the family.
        fonts->AddFontFamily(PMString(name));
        return fonts->GetFontFamilyUID(PMString(name));
    }

protected:
    UIDRef doc, story;
    UID page = kInvalidUID, frame = kInvalidUID;
};

// --- Attributes of every host class --------------------------------------------------

template <class I>
InterfacePtr<IPMUnknown> Make(ClassID cls, PMIID iid, const std::function<void(I*)>& set)
{
    // A class that does not answer the interface gives null; set is then skipped and null is
    // returned, for the test to assert on.
    InterfacePtr<I> a(CreateObject2<I>(cls, iid));
    if (a)
        set(a.get());
    // forget passes the typed pointer's reference on to the returned one, so the object is not
    // released when a goes out of scope.
    return InterfacePtr<IPMUnknown>(a.forget());
}

// make is a function and not a ready attribute because the table is built before a document
// exists. Swatch and font UIDs can be looked up once a test is running, through the TextServices
// it hands in.
struct AttrCase {
    const char* name;
    ClassID cls;
    ClassID strand;
    std::function<InterfacePtr<IPMUnknown>(TextServices*)> make;
};

void PrintTo(const AttrCase& c, std::ostream* os) { *os << c.name; }

class AttributeTable : public TextServices, public ::testing::WithParamInterface<AttrCase> {};

InterfacePtr<IPMUnknown> Real(ClassID cls, PMReal v)
{
    return Make<ITextAttrRealNumber>(cls, IID_ITEXTATTRREALNUMBER, [=](ITextAttrRealNumber* a) { a->SetRealNumber(v); });
}
InterfacePtr<IPMUnknown> Bool(ClassID cls)
{
    return Make<ITextAttrBoolean>(cls, IID_ITEXTATTRBOOLEAN, [](ITextAttrBoolean* a) { a->SetBoolean(1); });
}
// The interface ID is a parameter because alignment, position mode and capital mode use the same
// ITextAttrInt, each under an ID of its own.
InterfacePtr<IPMUnknown> Int(ClassID cls, PMIID iid, int32 v)
{
    return Make<ITextAttrInt>(cls, iid, [=](ITextAttrInt* a) { a->SetInt(v); });
}

// Takes one attribute class through a whole round: applied to 6 to 9 ("para"), read back by run,
// by local override and by gathering, saved and reopened, cleared, and the clear undone.
TEST_P(AttributeTable, AppliesOnItsStrandSavesReopensAndUndoes)
{
    const AttrCase& c = GetParam();
    InterfacePtr<IPMUnknown> attr = c.make(this);
    ASSERT_TRUE(attr) << "the class answers its value interface";
    // Both strands are recorded, so that the comparison after the clear also finds a change on the
    // strand that c.strand does not name.
    const StrandView chars = View(story, kCharAttrStrandBoss), paras = View(story, kParaAttrStrandBoss);
    AttributeBossList list;
    list.ApplyAttribute(attr);
    InterfacePtr<ITextModelCmds> cmds(story, IID_ITEXTMODELCMDS);
    ASSERT_EQ(Run(cmds->ApplyCmd(6, 4, list, c.strand)), kSuccess);

    InterfacePtr<ITextModel> m = Model(story);
    int32 start = -1, length = 0;
    // Index 7 lies in the resulting run whichever strand is used: 6 to 9 for a character
    // attribute, 0 to 20 for a paragraph attribute.
    m->GetStrandRunRange(c.strand, 7, &start, &length);
    // A paragraph attribute covers the whole first paragraph and its return.
    EXPECT_EQ(start, c.strand == kParaAttrStrandBoss ? 0 : 6);
    EXPECT_EQ(length, c.strand == kParaAttrStrandBoss ? 21 : 4);
    // The answer is cast to the type that goes with the interface ID. The two have to be changed
    // together, as the cast checks nothing.
    InterfacePtr<IAttributeStrand> strand(static_cast<IAttributeStrand*>(m->QueryStrand(c.strand, IID_IATTRIBUTESTRAND)));
    ASSERT_TRUE(strand);
    EXPECT_TRUE(strand->GetLocalOverrides(7, nullptr).ContainsClass(c.cls));
    // The counter-check has to lie outside the run. Index 2 does so for characters, but on the
    // paragraph strand it is inside the first paragraph, so 25 in the second one is used there.
    EXPECT_FALSE(strand->GetLocalOverrides(c.strand == kParaAttrStrandBoss ? 25 : 2, nullptr).ContainsClass(c.cls));
    EXPECT_TRUE(Utils<ITextAttributeUtils>()->GatherAttributes(story, 7).ContainsClass(c.cls));

    const StrandView applied = View(story, c.strand);
    // These two belong to the document that is about to close; the views taken later query the
    // reopened one.
    m.reset();
    strand.reset();
    SaveAndReopen("attributes.vdoc");
    EXPECT_EQ(View(story, c.strand), applied);

    // The apply was one undo step; reopening dropped the history, so apply
    // again and undo it.
    ASSERT_EQ(Run(InterfacePtr<ITextModelCmds>(story, IID_ITEXTMODELCMDS)->ClearOverridesCmd(0, 40, {}, c.strand)),
              kSuccess);
    // The clear ran from 0 for 40, more than the story's 38 characters, and is still expected to
    // succeed. Since a view compares run lengths too, equality with the first views means that the
    // run split off by the apply has been joined to its neighbours again.
    EXPECT_EQ(View(story, kCharAttrStrandBoss), chars);
    EXPECT_EQ(View(story, kParaAttrStrandBoss), paras);
    // The step taken back is the clear, so the strand returns to the applied runs and not to the
    // plain ones.
    ASSERT_TRUE(DB()->Undo());
    EXPECT_EQ(View(story, c.strand), applied);
}

// Between them the cases cover UID, string, real, boolean and integer values on the character and
// paragraph strands. The last lambda turns a case's name into the test's name, which has to be
// unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Classes, AttributeTable,
    ::testing::Values(
        AttrCase{"FillColour", kTextAttrColorBoss, kCharAttrStrandBoss,
                 [](TextServices* t) {
                     // Looked up when the test runs, in that test's document; the inner lambda
                     // captures the UID by value.
                     const UID s = t->Swatch("Black");
                     return Make<ITextAttrUID>(kTextAttrColorBoss, IID_ITEXTATTRUID, [=](ITextAttrUID* a) { a->SetUIDData(s); });
                 }},
        AttrCase{"FontStyle", kTextAttrFontStyleBoss, kCharAttrStrandBoss,
                 [](TextServices*) {
                     return Make<ITextAttrString>(kTextAttrFontStyleBoss, IID_ITEXTATTRSTRING,
                                                  [](ITextAttrString* a) { a->SetString(PMString("Bold")); });
                 }},
        AttrCase{"PointSize", kTextAttrPointSizeBoss, kCharAttrStrandBoss,
                 [](TextServices*) { return Real(kTextAttrPointSizeBoss, 18); }},
        AttrCase{"Font", kTextAttrFontFamilyBoss, kCharAttrStrandBoss,
                 [](TextServices* t) {
                     const UID f = t->FontFamily("Liberation Serif");
                     return Make<ITextAttrUID>(kTextAttrFontFamilyBoss, IID_ITEXTATTRUID, [=](ITextAttrUID* a) { a->SetUIDData(f); });
                 }},
        AttrCase{"BaselineShift", kTextAttrBaselineShiftBoss, kCharAttrStrandBoss,
                 [](TextServices*) { return Real(kTextAttrBaselineShiftBoss, 3); }},
        AttrCase{"Kerning", kTextAttrKerningBoss, kCharAttrStrandBoss,
                 [](TextServices*) { return Real(kTextAttrKerningBoss, 200); }},
        AttrCase{"Underline", kTextAttrUnderlineBoss, kCharAttrStrandBoss,
                 [](TextServices*) { return Bool(kTextAttrUnderlineBoss); }},
        AttrCase{"Strikethrough", kTextAttrStrikethroughBoss, kCharAttrStrandBoss,
                 [](TextServices*) { return Bool(kTextAttrStrikethroughBoss); }},
        AttrCase{"Superscript", kTextAttrPositionModeBoss, kCharAttrStrandBoss,
                 [](TextServices*) {
                     return Int(kTextAttrPositionModeBoss, IID_ITEXTATTRPOSITIONMODE, TextAttrValues::kSuperscript);
                 }},
        AttrCase{"Capitals", kTextAttrCapitalModeBoss, kCharAttrStrandBoss,
                 [](TextServices*) {
                     return Int(kTextAttrCapitalModeBoss, IID_ITEXTATTRCAPITALMODE, TextAttrValues::kAllCaps);
                 }},
        AttrCase{"Alignment", kTextAttrAlignmentBoss, kParaAttrStrandBoss,
                 [](TextServices*) { return Int(kTextAttrAlignmentBoss, IID_ITEXTATTRALIGN, TextAttrValues::kCenter); }},
        AttrCase{"SpaceBefore", kTextAttrSpaceBeforeBoss, kParaAttrStrandBoss,
                 [](TextServices*) { return Real(kTextAttrSpaceBeforeBoss, 6); }},
        AttrCase{"ParagraphReal", kTextAttrParagraphRealBoss, kParaAttrStrandBoss,
                 [](TextServices*) {
                     // Holds a real number as Real's attributes do, but under an interface ID of
                     // its own, so it is built with Make directly.
                     return Make<ITextAttrRealNumber>(kTextAttrParagraphRealBoss, IID_ITEXTATTRPARAGRAPHREAL,
                                                      [](ITextAttrRealNumber* a) { a->SetRealNumber(7.5); });
                 }}),
    [](const ::testing::TestParamInfo<AttrCase>& info) { return std::string(info.param.name); });

// One override read alone is the one the run's list holds, over the same
// length; a class the run does not override, or another interface, is none.
TEST_F(TextServices, OneOverrideReadsAsTheRunsListHoldsIt)
{
    // Two overrides go on the same run, so that reading one by its class has to pick between them.
    AttributeBossList list;
    list.ApplyAttribute(Real(kTextAttrPointSizeBoss, 18));
    list.ApplyAttribute(Make<ITextAttrString>(kTextAttrFontStyleBoss, IID_ITEXTATTRSTRING,
                                              [](ITextAttrString* a) { a->SetString(PMString("Bold")); }));
    InterfacePtr<ITextModelCmds> cmds(story, IID_ITEXTMODELCMDS);
    ASSERT_EQ(Run(cmds->ApplyCmd(6, 4, list, kCharAttrStrandBoss)), kSuccess);
    InterfacePtr<ITextModel> m = Model(story);
    InterfacePtr<IAttributeStrand> strand(
        static_cast<IAttributeStrand*>(m->QueryStrand(kCharAttrStrandBoss, IID_IATTRIBUTESTRAND)));
    ASSERT_TRUE(strand);
    // 6 and 8 lie in the run from 6 to 9, 2 lies before it and 12 after it.
    for (int32 at : {6, 8, 2, 12}) {
        // The two lengths start at different values, so the comparison below fails if both reads
        // leave them unset.
        int32 listed = -1, alone = -2;
        const AttributeBossList overrides = strand->GetLocalOverrides(at, &listed);
        InterfacePtr<ITextAttrString> style(static_cast<ITextAttrString*>(
            strand->QueryLocalOverride(at, kTextAttrFontStyleBoss, IID_ITEXTATTRSTRING, &alone)));
        InterfacePtr<ITextAttrRealNumber> size(static_cast<ITextAttrRealNumber*>(
            strand->QueryLocalOverride(at, kTextAttrPointSizeBoss, IID_ITEXTATTRREALNUMBER, nullptr)));
        EXPECT_EQ(alone, listed) << at;
        const bool inside = at >= 6 && at < 10;
        EXPECT_EQ(overrides.ContainsClass(kTextAttrFontStyleBoss), inside) << at;
        // Fatal, because the values are read through these pointers just below.
        ASSERT_EQ(bool(style), inside) << at;
        ASSERT_EQ(bool(size), inside) << at;
        if (inside) {
            EXPECT_EQ(style->GetString(), PMString("Bold"));
            EXPECT_EQ(size->GetRealNumber(), 18);
        }
        // Null at all four positions: this test applies no colour, and the font style answers as a
        // string, not as a UID.
        EXPECT_EQ(strand->QueryLocalOverride(at, kTextAttrColorBoss, IID_ITEXTATTRUID, nullptr), nullptr) << at;
        EXPECT_EQ(strand->QueryLocalOverride(at, kTextAttrFontStyleBoss, IID_ITEXTATTRUID, nullptr), nullptr) << at;
    }
}

// An override read again is read from its run as it stands: a change of
// the run's bytes shows at once, and two callers that hold the same
// override at once hold objects of their own.
TEST_F(TextServices, AnOverrideReadAgainFollowsItsRun)
{
    InterfacePtr<ITextModelCmds> cmds(story, IID_ITEXTMODELCMDS);
    InterfacePtr<ITextModel> m = Model(story);
    // The strand is queried once and kept through the edits below, so its answers have to come
    // from the run as it is at each read, not as it was when the strand was obtained.
    InterfacePtr<IAttributeStrand> strand(
        static_cast<IAttributeStrand*>(m->QueryStrand(kCharAttrStrandBoss, IID_IATTRIBUTESTRAND)));
    ASSERT_TRUE(strand);
    auto size = [&](int32 at) {
        return InterfacePtr<ITextAttrRealNumber>(static_cast<ITextAttrRealNumber*>(
            strand->QueryLocalOverride(at, kTextAttrPointSizeBoss, IID_ITEXTATTRREALNUMBER, nullptr)));
    };
    // Each pass gives the same four characters another size. 18 comes twice with 24 between, which
    // covers a return to an earlier value.
    for (const PMReal points : {18.0, 24.0, 18.0, 9.5}) {
        AttributeBossList list;
        list.ApplyAttribute(Real(kTextAttrPointSizeBoss, points));
        ASSERT_EQ(Run(cmds->ApplyCmd(6, 4, list, kCharAttrStrandBoss)), kSuccess);
        // By the second round the objects of the first have been released, so this also covers a
        // read that follows their release.
        for (int round = 0; round < 2; ++round) {
            // 6 and 8 fall in one run, so both reads ask for the same override. Both objects stay
            // held while their addresses are compared; had the first been released, the second
            // could rightly have taken its address.
            InterfacePtr<ITextAttrRealNumber> first = size(6);
            InterfacePtr<ITextAttrRealNumber> second = size(8);
            ASSERT_TRUE(first && second) << points;
            EXPECT_NE(first.get(), second.get()) << points;
            EXPECT_EQ(first->GetRealNumber(), points);
            EXPECT_EQ(second->GetRealNumber(), points);
        }
        EXPECT_FALSE(size(2)) << points;
    }
}

// --- The paragraph strand -----------------------------------------------------------

TEST_F(TextServices, ParagraphRunsFollowTheTextsParagraphs)
{
    InterfacePtr<ITextModelCmds> cmds(story, IID_ITEXTMODELCMDS);
    AttributeBossList right;
    right.ApplyAttribute(Int(kTextAttrAlignmentBoss, IID_ITEXTATTRALIGN, TextAttrValues::kRight));
    // The range is empty, yet on the paragraph strand it stands for the paragraph around it, 21 to
    // 31.
    ASSERT_EQ(Run(cmds->ApplyCmd(25, 0, right, kParaAttrStrandBoss)), kSuccess);   // a caret in "Second one"
    InterfacePtr<ITextModel> m = Model(story);
    // Takes a run with exactly one attribute as aligned. That serves here because the test applies
    // no other paragraph attribute; with a second one this check would have to look at the class.
    auto alignedAt = [&](int32 at) { return m->GetStrandRun(kParaAttrStrandBoss, m->GetStrandRunIndexAt(kParaAttrStrandBoss, at)).attributes.size() == 1; };
    EXPECT_FALSE(alignedAt(20));
    EXPECT_TRUE(alignedAt(21));
    EXPECT_TRUE(alignedAt(31));   // its return
    EXPECT_FALSE(alignedAt(32));

    // A return typed inside it makes two paragraphs that both keep it; typing
    // at a paragraph's start does not take the one before's.
    ASSERT_EQ(Run(cmds->InsertCmd(27, WideString(u"\r"))), kSuccess);
    // The new return stands at 27 and the old one has moved from 31 to 32. So 21 opens the first
    // half, 28 opens the second, and 32 is the second half's return.
    EXPECT_TRUE(alignedAt(21) && alignedAt(28) && alignedAt(32));
    ASSERT_EQ(Run(cmds->InsertCmd(21, WideString(u"New "))), kSuccess);
    EXPECT_TRUE(alignedAt(21));
    EXPECT_FALSE(alignedAt(20));
    // Deleting the return before it joins it to the first paragraph, whose
    // attributes the joined paragraph takes.
    ASSERT_EQ(Run(cmds->DeleteCmd(20, 1)), kSuccess);
    // With the return at 20 gone, "New Second" begins at 20 right after "here", and 25 lies inside
    // it.
    EXPECT_FALSE(alignedAt(25));

    int32 start = -1, length = -1;
    // The joined paragraph runs from 0 to the return typed earlier: put in at 27, it moved to 31
    // with "New " and back to 30 with the deletion. The range includes that return, so its last
    // character is checked for one.
    m->GetParagraphRange(3, &start, &length);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(m->GetText(start + length - 1, 1), u"\r");
    // The thread takes in the closing character too, since its length equals TotalLength. The
    // index TotalLength is one past it and lies in no thread.
    ASSERT_TRUE(m->GetStoryThreadRange(3, &start, &length));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, m->TotalLength());
    EXPECT_FALSE(m->GetStoryThreadRange(m->TotalLength(), &start, &length));
}

// --- Composition ------------------------------------------------------------------

struct CompositionCase {
    const char* name;
    std::function<InterfacePtr<IPMUnknown>(TextServices*)> make;
    int sign;   // of the change of the line's width (0: the same)
};

void PrintTo(const CompositionCase& c, std::ostream* os) { *os << c.name; }

class CompositionReacts : public TextServices, public ::testing::WithParamInterface<CompositionCase> {};

TEST_P(CompositionReacts, TheLineWidthFollowsTheAttribute)
{
    const UID f = host::CreateTextFrame(doc, page, PMRect(0, 300, 1000, 400), u"Hamburgefonstiv");
    const UIDRef s = Story(f);
    const PMReal before = Lines(s).at(0).width;
    AttributeBossList list;
    list.ApplyAttribute(GetParam().make(this));
    ASSERT_EQ(Run(Utils<ITextAttributeUtils>()->QueryApplyCmd(s, 0, 15, list)), kSuccess);
    const PMReal after = Lines(s).at(0).width;
    // A widening or narrowing counts from a margin of 1 upwards, while an unchanged width allows
    // for rounding alone. A drift of, say, 0.5 therefore fails whatever the sign of the case.
    if (GetParam().sign > 0)
        EXPECT_GT(after, before + 1);
    else if (GetParam().sign < 0)
        EXPECT_LT(after, before - 1);
    else
        EXPECT_NEAR(after, before, 1e-6);
}

// The signs record what composition is expected to do: size, kerning and capitals widen the line,
// the serif family and subscript narrow it, and underline, colour and the paragraph value leave
// its width alone.
INSTANTIATE_TEST_SUITE_P(
    Attributes, CompositionReacts,
    ::testing::Values(
        CompositionCase{"LargerSize", [](TextServices*) { return Real(kTextAttrPointSizeBoss, 24); }, 1},
        CompositionCase{"SerifFont",
                        [](TextServices* t) {
                            const UID fam = t->FontFamily("Liberation Serif");
                            return Make<ITextAttrUID>(kTextAttrFontFamilyBoss, IID_ITEXTATTRUID,
                                                      [=](ITextAttrUID* a) { a->SetUIDData(fam); });
                        },
                        -1},
        CompositionCase{"Kerning", [](TextServices*) { return Real(kTextAttrKerningBoss, 100); }, 1},
        CompositionCase{"AllCaps",
                        [](TextServices*) { return Int(kTextAttrCapitalModeBoss, IID_ITEXTATTRCAPITALMODE, TextAttrValues::kAllCaps); },
                        1},
        CompositionCase{"Subscript",
                        [](TextServices*) {
                            return Int(kTextAttrPositionModeBoss, IID_ITEXTATTRPOSITIONMODE, TextAttrValues::kSubscript);
                        },
                        -1},
        CompositionCase{"Underline", [](TextServices*) { return Bool(kTextAttrUnderlineBoss); }, 0},
        CompositionCase{"ParagraphReal",
                        [](TextServices*) {
                            return Make<ITextAttrRealNumber>(kTextAttrParagraphRealBoss, IID_ITEXTATTRPARAGRAPHREAL,
                                                             [](ITextAttrRealNumber* a) { a->SetRealNumber(7.5); });
                        },
                        0},
        CompositionCase{"Colour",
                        [](TextServices* t) {
                            const UID sw = t->Swatch("Paper");
                            return Make<ITextAttrUID>(kTextAttrColorBoss, IID_ITEXTATTRUID,
                                                      [=](ITextAttrUID* a) { a->SetUIDData(sw); });
                        },
                        0}),
    [](const ::testing::TestParamInfo<CompositionCase>& info) { return std::string(info.param.name); });

TEST_F(TextServices, AlignmentPlacesEachLineInItsColumn)
{
    const UID f = host::CreateTextFrame(doc, page, PMRect(100, 300, 500, 400), u"Short line");
    const UIDRef s = Story(f);
    // Measured before a case sets an alignment; its width feeds the expected positions below and
    // must stay the same under each of them.
    const ComposedLine left = Lines(s).at(0);
    EXPECT_NEAR(left.x, 100, 1e-6);
    struct Case {
        int32 value;
        PMReal x;
    };
    for (const Case& c : {Case{TextAttrValues::kCenter, 100 + (400 - left.width) / 2},
                          Case{TextAttrValues::kRight, 500 - left.width}, Case{TextAttrValues::kJustifyLeft, 100},
                          Case{TextAttrValues::kLeft, 100}}) {
        AttributeBossList list;
        list.ApplyAttribute(Int(kTextAttrAlignmentBoss, IID_ITEXTATTRALIGN, c.value));
        // One character is enough, since the paragraph strand takes in the whole paragraph. Each
        // pass replaces the alignment that the pass before it set on the same story.
        ASSERT_EQ(Run(Utils<ITextAttributeUtils>()->QueryApplyCmd(s, 0, 1, list, kParaAttrStrandBoss)), kSuccess);
        EXPECT_NEAR(Lines(s).at(0).x, c.x, 1e-6) << c.value;
        EXPECT_NEAR(Lines(s).at(0).width, left.width, 1e-6) << c.value;
    }
    // Justified text fills every line but the last.
    const UID g = host::CreateTextFrame(doc, page, PMRect(0, 500, 150, 700), u"one two three four five six seven eight");
    const UIDRef t = Story(g);
    AttributeBossList justify;
    justify.ApplyAttribute(Int(kTextAttrAlignmentBoss, IID_ITEXTATTRALIGN, TextAttrValues::kJustifyLeft));
    ASSERT_EQ(Run(Utils<ITextAttributeUtils>()->QueryApplyCmd(t, 0, 1, justify, kParaAttrStrandBoss)), kSuccess);
    const std::vector<ComposedLine> lines = Lines(t);
    // Fatal, because lines[1] is read further down.
    ASSERT_GE(lines.size(), 2u);
    // 150 is the width of the column. The last line has to stay more than 1 below that, which it
    // would not if it were stretched as well.
    EXPECT_NEAR(lines[0].width, 150, 0.5);
    EXPECT_LT(lines.back().width, 150 - 1);

    // The composed-line strand answers the lines the scanner has.
    InterfacePtr<IComposedLineStrand> strand(
        static_cast<IComposedLineStrand*>(Model(t)->QueryStrand(kComposedLineStrandBoss, IID_ICOMPOSEDLINESTRAND)));
    ASSERT_TRUE(strand);
    int32 start = -1, length = -1;
    // Asks one past the line's start, to show that an index inside a line answers the range of the
    // whole line and not the rest from that index on.
    ASSERT_TRUE(strand->GetLineAt(lines[1].textStart + 1, &start, &length));
    EXPECT_EQ(start, lines[1].textStart);
    EXPECT_EQ(length, lines[1].textSpan);
    EXPECT_FALSE(strand->GetLineAt(-1, &start, &length));
}

// Replaced text keeps the formatting of what it replaces; inserted text takes
// that of the character before it.
TEST_F(TextServices, ReplacedTextTakesTheFirstReplacedCharactersAttributes)
{
    // The edits below call the model itself and not commands, so the rule is checked in Replace
    // and Insert directly.
    InterfacePtr<ITextModel> m = Model(story);
    const TextAttribute mark{0x7E01, {1}};   // a plug-in's attribute: the model keeps it as bytes
    m->ApplyAttribute(6, 4, mark);           // "para" of "First paragraph here"
    // The new text is as long as the old, so the marked run stays at 6 to 9, and both letters take
    // the mark of the replaced character at 6.
    m->Replace(6, 2, u"PA");
    EXPECT_EQ(host::StoryText(story).substr(0, 10), u"First PAra");
    EXPECT_NE(m->GetAttributeAt(6, mark.cls), nullptr);
    EXPECT_NE(m->GetAttributeAt(7, mark.cls), nullptr);
    m->Replace(5, 1, u"_");                  // the blank before the marked run
    EXPECT_EQ(m->GetAttributeAt(5, mark.cls), nullptr);
    m->Insert(6, u"x");                      // after the blank: takes the blank's
    EXPECT_EQ(m->GetAttributeAt(6, mark.cls), nullptr);
    // The inserted x has pushed the marked run from 6 to 9 on to 7 to 10, so 11 is the first index
    // after it.
    EXPECT_NE(m->GetAttributeAt(7, mark.cls), nullptr);
    m->Insert(11, u"y");                     // after the marked "PAra": takes the mark
    EXPECT_NE(m->GetAttributeAt(11, mark.cls), nullptr);
}

// --- Styles and swatches -------------------------------------------------------------

TEST_F(TextServices, StylesByNameApplySaveAndLeaveAMissingNameChangingNothing)
{
    // The bracketed names are those of the root styles, which text has before a style is applied.
    // The paragraph one is applied by name further down, to take a style off.
    EXPECT_EQ(TextStyleUtils::GetStyleNameAt(story, 0, kParaAttrStrandBoss), PMString("[No paragraph style]"));
    EXPECT_EQ(TextStyleUtils::GetStyleNameAt(story, 0, kCharAttrStrandBoss), PMString("[No character style]"));

    AttributeBossList big, small;
    big.ApplyAttribute(Real(kTextAttrPointSizeBoss, 30));
    small.ApplyAttribute(Real(kTextAttrPointSizeBoss, 8));
    // Processed without Run, because the new style's UID is read from the finished command, which
    // Run would have let go of by then.
    InterfacePtr<ICommand> heading(TextStyleUtils::BuildNewStyleCmd(doc.db, kParaAttrStrandBoss, PMString("Heading"),
                                                                    kInvalidUID, big));
    ASSERT_EQ(CmdUtils::ProcessCommand(heading), kSuccess);
    const UID headingUID = TextStyleUtils::NewStyleUID(heading);
    ASSERT_EQ(Run(TextStyleUtils::BuildNewStyleCmd(doc.db, kCharAttrStrandBoss, PMString("Fine"), kInvalidUID, small)),
              kSuccess);
    // A name the group has, and an empty one, make no style.
    EXPECT_NE(Run(TextStyleUtils::BuildNewStyleCmd(doc.db, kParaAttrStrandBoss, PMString("Heading"), kInvalidUID, big)),
              kSuccess);
    EXPECT_NE(Run(TextStyleUtils::BuildNewStyleCmd(doc.db, kParaAttrStrandBoss, PMString(""), kInvalidUID, big)), kSuccess);

    const PMReal plain = Lines(story).at(0).width;
    ASSERT_EQ(Run(TextStyleUtils::BuildApplyStyleByNameCmd(story, 3, 2, PMString("Heading"), kParaAttrStrandBoss)), kSuccess);
    // The style was applied to 3 and 4 and reaches the whole paragraph: 19 is its last letter,
    // while 21 opens the second paragraph.
    EXPECT_EQ(TextStyleUtils::GetStyleNameAt(story, 19, kParaAttrStrandBoss), PMString("Heading"));
    EXPECT_EQ(TextStyleUtils::GetStyleNameAt(story, 21, kParaAttrStrandBoss), PMString("[No paragraph style]"));
    EXPECT_GT(Lines(story).at(0).width, plain);
    // The character style wins over the paragraph style where it lies.
    ASSERT_EQ(Run(TextStyleUtils::BuildApplyStyleByNameCmd(story, 0, 5, PMString("Fine"), kCharAttrStrandBoss)), kSuccess);
    // Answers the size in force by way of the full gathered list. 0 stands for no size found,
    // which cannot be taken for one of the sizes applied here.
    auto sizeAt = [&](int32 at) {
        InterfacePtr<ITextAttrRealNumber> size(static_cast<ITextAttrRealNumber*>(
            Utils<ITextAttributeUtils>()->GatherAttributes(story, at).QueryByClassID(kTextAttrPointSizeBoss, IID_ITEXTATTRREALNUMBER)));
        return size ? size->GetRealNumber() : 0.0;
    };
    // The one class asked for alone is what the gathered list holds.
    auto sizeInForce = [&](int32 at) {
        InterfacePtr<ITextAttrRealNumber> size(static_cast<ITextAttrRealNumber*>(
            Utils<ITextAttributeUtils>()->QueryAttributeInForce(story, at, kTextAttrPointSizeBoss, IID_ITEXTATTRREALNUMBER)));
        return size ? size->GetRealNumber() : 0.0;
    };
    // 2 lies under "Fine", which covers 0 to 4, and reads 8. 8 lies under "Heading" alone and
    // reads 30.
    for (const auto& [at, size] : std::vector<std::pair<int32, double>>{{2, 8}, {8, 30}, {25, 0}}) {
        EXPECT_EQ(sizeAt(at), size) << at;   // 25: no size anywhere, the composer's default
        EXPECT_EQ(sizeInForce(at), size) << at;
    }
    InterfacePtr<IAttributeStrand> paras(
        static_cast<IAttributeStrand*>(Model(story)->QueryStrand(kParaAttrStrandBoss, IID_IATTRIBUTESTRAND)));
    // The run refers to the style and does not spell it out as overrides, so the local list is
    // empty although a size is in force at 8. A gathered list, by contrast, includes what the
    // style brings.
    EXPECT_EQ(paras->GetStyleUID(8, nullptr), headingUID);
    EXPECT_EQ(paras->GetLocalOverrides(8, nullptr).CountBosses(), 0);
    // Released before SaveAndReopen closes the document it belongs to.
    paras.reset();

    // A missing name answers an error and changes nothing.
    const std::string before = Serialized(doc);
    // The failure alone would not show a change made before the error; comparing the serialised
    // document with the one taken before does.
    EXPECT_NE(Run(TextStyleUtils::BuildApplyStyleByNameCmd(story, 0, 5, PMString("No such style"), kParaAttrStrandBoss)),
              kSuccess);
    EXPECT_EQ(Serialized(doc), before);
    // So does a style of the other group.
    EXPECT_NE(Run(InterfacePtr<ITextModelCmds>(story, IID_ITEXTMODELCMDS)->ApplyStyleCmd(0, 5, headingUID, kCharAttrStrandBoss)),
              kSuccess);
    // headingUID names a paragraph style, which the character strand has to refuse without leaving
    // a trace.
    EXPECT_EQ(Serialized(doc), before);

    SaveAndReopen("styles.vdoc");
    EXPECT_EQ(TextStyleUtils::GetStyleNameAt(story, 8, kParaAttrStrandBoss), PMString("Heading"));
    // The root style by name takes the style off again; undo puts it back.
    ASSERT_EQ(Run(TextStyleUtils::BuildApplyStyleByNameCmd(story, 0, 1, PMString("[No paragraph style]"),
                                                            kParaAttrStrandBoss)),
              kSuccess);
    EXPECT_EQ(TextStyleUtils::GetStyleNameAt(story, 8, kParaAttrStrandBoss), PMString("[No paragraph style]"));
    ASSERT_TRUE(DB()->Undo());
    EXPECT_EQ(TextStyleUtils::GetStyleNameAt(story, 8, kParaAttrStrandBoss), PMString("Heading"));

    // With overrides on both strands over the styles, the one-class look-up
    // finds at every position what the gathered map holds.
    AttributeBossList overrides;
    // 11 goes on 3 to 6 of the character strand, where 3 and 4 also lie under "Fine", and on the
    // whole second paragraph. That gives positions with a style alone, an override alone, and an
    // override over a style.
    overrides.ApplyAttribute(Real(kTextAttrPointSizeBoss, 11));
    ASSERT_EQ(Run(InterfacePtr<ITextModelCmds>(story, IID_ITEXTMODELCMDS)->ApplyCmd(3, 4, overrides, kCharAttrStrandBoss)),
              kSuccess);
    ASSERT_EQ(Run(InterfacePtr<ITextModelCmds>(story, IID_ITEXTMODELCMDS)->ApplyCmd(22, 2, overrides, kParaAttrStrandBoss)),
              kSuccess);
    const int32 total = Model(story)->TotalLength();
    // Starts with a class that this test does not apply and gains each class gathered somewhere in
    // the story. Each is then asked for at every position, including those where it is not set, so
    // the single look-up has to answer empty rightly as well as find values.
    std::set<uint32> classes{kTextAttrFontFamilyBoss.v};
    for (int32 at = 0; at < total; ++at)
        for (const auto& [cls, a] : host::text::AttributesAt(doc.db, story.uid, at))
            classes.insert(cls);
    // Runs from -1 to the total length, one index outside the story at either end, where both
    // look-ups must agree as well.
    for (int32 at = -1; at <= total; ++at) {
        const host::text::AttributeMap all = host::text::AttributesAt(doc.db, story.uid, at);
        for (const uint32 cls : classes) {
            const auto one = host::text::AttributeAt(doc.db, story.uid, at, ClassID(cls));
            const auto it = all.find(cls);
            // Fatal, because the next comparison depends on it: once both agree on presence, a
            // filled one means that it points at an entry of the map and may be dereferenced.
            ASSERT_EQ(one.has_value(), it != all.end()) << at << " " << cls;
            if (one)
                EXPECT_EQ(*one, it->second) << at << " " << cls;
        }
    }
}

TEST_F(TextServices, SwatchesByName)
{
    Utils<ISwatchUtils> swatches;
    for (const char* name : {"None", "Paper", "Black", "Registration"})
        EXPECT_NE(swatches->FindSwatch(doc.db, PMString(name)), kInvalidUID) << name;
    // Names are matched by case, so "black" does not find "Black".
    EXPECT_EQ(swatches->FindSwatch(doc.db, PMString("black")), kInvalidUID);
    ASSERT_EQ(Run(swatches->QueryNewProcessCMYKSwatchCmd(doc.db, PMString("C=0 M=100 Y=0 K=0"), 0, 1, 0, 0)), kSuccess);
    // The name is taken, so the command has to fail even though its ink values differ.
    EXPECT_NE(Run(swatches->QueryNewProcessCMYKSwatchCmd(doc.db, PMString("C=0 M=100 Y=0 K=0"), 0, 0, 0, 0)), kSuccess);
    InterfacePtr<ISwatch> magenta(doc.db, swatches->FindSwatch(doc.db, PMString("C=0 M=100 Y=0 K=0")), IID_ISWATCH);
    ASSERT_TRUE(magenta);
    PMReal r = 0, g = 0, b = 0;
    // Full magenta ink takes away green and leaves red and blue, hence 1, 0, 1.
    magenta->GetRGB(&r, &g, &b);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 1);
    // One undo removes the swatch, so the refused command before it left no step of its own.
    ASSERT_TRUE(DB()->Undo());
    EXPECT_EQ(swatches->FindSwatch(doc.db, PMString("C=0 M=100 Y=0 K=0")), kInvalidUID);
}

// --- Stories --------------------------------------------------------------------------

TEST_F(TextServices, ScratchTextMovesWithItsAttributesAsOneCommand)
{
    const UID scratch = host::text::NewStory(doc.db, u"bold\rnext");
    // The scratch story has nine characters and joins the story list after the frame's story, at
    // index 1.
    ASSERT_NE(scratch, kInvalidUID);
    const UIDRef scratchRef(doc.db, scratch);
    InterfacePtr<IStoryList> stories(doc, IID_ISTORYLIST);
    ASSERT_EQ(stories->GetStoryCount(), 2);
    EXPECT_EQ(stories->GetNthStoryUID(1), scratch);
    AttributeBossList bold, centre;
    bold.ApplyAttribute(Make<ITextAttrString>(kTextAttrFontStyleBoss, IID_ITEXTATTRSTRING,
                                              [](ITextAttrString* a) { a->SetString(PMString("Bold")); }));
    centre.ApplyAttribute(Int(kTextAttrAlignmentBoss, IID_ITEXTATTRALIGN, TextAttrValues::kCenter));
    // Bold covers 0 to 3. The centring on the next line is given for index 6 alone, but on the
    // paragraph strand it spreads over the scratch story's second paragraph, from 5 on.
    ASSERT_EQ(Run(TextAttrUtils::BuildApplyTextAttrCmd(scratchRef, 0, 4, bold)), kSuccess);
    ASSERT_EQ(Run(TextAttrUtils::BuildApplyTextAttrCmd(scratchRef, 6, 1, centre, {}, kParaAttrStrandBoss)), kSuccess);

    const std::string before = Serialized(doc);
    // "First" is replaced by the scratch story's text.
    ASSERT_EQ(Run(Utils<IStoryMoveUtils>()->QueryMoveTextCmd(scratchRef, 0, 9, story, 0, 5)), kSuccess);
    // Nine characters take the place of five, so the moved text fills 0 to 8, and "next" runs on
    // into what was left of the first paragraph.
    EXPECT_EQ(host::StoryText(story), u"bold\rnext paragraph here\rSecond one\rThird");
    // The source stays in the document as an empty story; it is not deleted by the move, as the
    // checks below rely on.
    EXPECT_EQ(host::StoryText(scratchRef), u"");
    InterfacePtr<ITextModel> m = Model(story);
    // 2 lies in "bold" and 6 in "next", so the character attribute has kept its extent. The
    // paragraph at 7, now made of moved and old text, has the centring as its one attribute.
    EXPECT_NE(m->GetAttributeAt(2, kTextAttrFontStyleBoss), nullptr);
    EXPECT_EQ(m->GetAttributeAt(6, kTextAttrFontStyleBoss), nullptr);
    EXPECT_EQ(m->GetStrandRun(kParaAttrStrandBoss, m->GetStrandRunIndexAt(kParaAttrStrandBoss, 7)).attributes.size(), 1u);
    m.reset();
    // Past the closing character, or within one story, nothing moves.
    EXPECT_NE(Run(Utils<IStoryMoveUtils>()->QueryMoveTextCmd(scratchRef, 0, 1, story, 0, 0)), kSuccess);
    EXPECT_NE(Run(Utils<IStoryMoveUtils>()->QueryMoveTextCmd(story, 0, 2, story, 5, 0)), kSuccess);

    // The shown story cannot be deleted by itself; the scratch story can.
    auto deleteStory = [&](const UIDRef& s) {
        // Built by hand and not passed to Run, since the story to delete has to be set in the item
        // list before the command is processed.
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kDeleteStoryCmdBoss));
        cmd->SetItemList(UIDList(s));
        const ErrorCode err = CmdUtils::ProcessCommand(cmd);
        ErrorUtils::PMResetGlobalErrorCode();
        return err;
    };
    EXPECT_NE(deleteStory(story), kSuccess);
    ASSERT_EQ(deleteStory(scratchRef), kSuccess);
    EXPECT_EQ(stories->GetStoryCount(), 1);
    // With one story left, index 1 is past the end of the list and answers kInvalidUID.
    EXPECT_EQ(stories->GetNthStoryUID(1), kInvalidUID);
    // This undo brings back the deleted story, and the next one takes back the move in both
    // stories. That two steps suffice means that the move is a single step and that the refused
    // moves and the refused delete left none.
    ASSERT_TRUE(DB()->Undo());
    EXPECT_EQ(stories->GetStoryCount(), 2);
    EXPECT_EQ(stories->GetNthStoryUID(1), scratch);
    ASSERT_TRUE(DB()->Undo());
    EXPECT_EQ(Serialized(doc), before);
}

// --- Owned items -----------------------------------------------------------------------

TEST_F(TextServices, InlineFramesStandAtTheirCharacterSaveAndGoWithIt)
{
    const PMReal plain = Lines(story).at(0).width;
    const std::string before = Serialized(doc);
    // Goes in at 5, between "First" and the blank after it.
    InterfacePtr<ICommand> inl(
        OwnedItemUtils::BuildNewOwnedFrameCmd(story, 5, PMRect(0, 0, 40, 10), 0, 1, WideString(u"inner text")));
    ASSERT_EQ(CmdUtils::ProcessCommand(inl), kSuccess);
    // The finished command lists the holder first and the frame it holds second, which is why it
    // is processed here and not through Run.
    const UID holder = inl->GetItemList()->At(0), inner = inl->GetItemList()->At(1);
    // Goes in at 0 and so pushes the inline frame's character from 5 to 6. The index checks below
    // count with both characters in place.
    ASSERT_EQ(Run(OwnedItemUtils::BuildNewOwnedFrameCmd(story, 0, PMRect(0, 0, 80, 80), 1, 0, WideString())), kSuccess);
    // Both are undo steps that leave the document as it was, and redo.
    const std::string made = Serialized(doc);
    ASSERT_TRUE(DB()->Undo());
    ASSERT_TRUE(DB()->Undo());
    EXPECT_EQ(Serialized(doc), before);
    ASSERT_TRUE(DB()->Redo());
    ASSERT_TRUE(DB()->Redo());
    EXPECT_EQ(Serialized(doc), made);

    InterfacePtr<ITextModel> m = Model(story);
    // The frame stands in the story as one character, so edits can delete it along with the
    // letters around it.
    EXPECT_EQ(m->GetText(6, 1), std::u16string(1, host::text::kOwnedItemChar));
    InterfacePtr<IOwnedItemStrand> owned(
        static_cast<IOwnedItemStrand*>(m->QueryStrand(kOwnedItemStrandBoss, IID_IOWNEDITEMSTRAND)));
    ASSERT_TRUE(owned);
    // A length of -1 takes in the story to its end.
    const std::vector<OwnedItemEntry> entries = owned->CollectOwnedItems(0, -1);
    ASSERT_EQ(entries.size(), 2u);
    // Entries come in text order: the anchored frame at 0 is the first, although it was made last,
    // and the inline frame at 6 is the second.
    EXPECT_EQ(entries[1].index, 6);
    EXPECT_EQ(entries[1].holder, holder);
    EXPECT_EQ(entries[1].holderClass, kInlineBoss);
    // The text between the two characters owns nothing.
    EXPECT_EQ(owned->CountOwnedItems(1, 5), 0);
    InterfacePtr<IOwnedItemHolder> h(doc.db, holder, IID_IOWNEDITEMHOLDER);
    EXPECT_EQ(h->GetItemUID(), inner);
    EXPECT_EQ(h->GetTextIndex(), 6);
    EXPECT_FALSE(h->IsAnchored());
    EXPECT_EQ(host::FrameText(UIDRef(doc.db, inner)), u"inner text");
    // The inline frame takes its width in the line, the anchored one none.
    EXPECT_NEAR(Lines(story).at(0).width, plain + 40, 0.5);
    // The interfaces are released before the document they belong to closes.
    h.reset();
    owned.reset();
    m.reset();

    SaveAndReopen("inline.vdoc");
    // The holder keeps its UID through the file and is still the second owned item in text order.
    EXPECT_EQ(Model(story)->GetNthOwnedItem(1).holder, holder);
    const std::string saved = Serialized(doc);

    // A copy of the frame has holders and frames of its own.
    InterfacePtr<ICommand> dup(Utils<IPageItemUtils>()->QueryDuplicateCmd(UIDList(UIDRef(doc.db, frame)), UIDRef()));
    ASSERT_EQ(CmdUtils::ProcessCommand(dup), kSuccess);
    // The copied frame is taken from the end of the command's item list; its story leads to the
    // copied holder.
    const UIDRef copyStory = Story(dup->GetItemList()->At(dup->GetItemList()->Length() - 1));
    ASSERT_NE(copyStory.uid, story.uid);
    const OwnedItem copied = Model(copyStory)->GetNthOwnedItem(1);
    EXPECT_NE(copied.holder, holder);
    InterfacePtr<IOwnedItemHolder> ch(doc.db, copied.holder, IID_IOWNEDITEMHOLDER);
    ASSERT_TRUE(ch);
    // The copied holder has to name the copied story and a frame other than inner. If it still
    // pointed at inner, both stories would own the same frame, and deleting the character in one
    // would take it from the other.
    EXPECT_EQ(ch->GetStoryUID(), copyStory.uid);
    EXPECT_NE(ch->GetItemUID(), inner);
    EXPECT_EQ(host::FrameText(UIDRef(doc.db, ch->GetItemUID())), u"inner text");
    // Released before the undo takes the copied holder out of the document.
    ch.reset();
    ASSERT_TRUE(DB()->Undo());
    EXPECT_EQ(Serialized(doc), saved);

    // Deleting the character deletes the holder, its frame and that frame's story.
    const UIDRef innerStory = Story(inner);
    // innerStory is read beforehand, since a deleted frame no longer leads to its story. The range
    // covers 4 to 7: the "st" of "First", the inline character at 6 and the blank. The anchored
    // frame's character at 0 is outside it, which leaves one owned item.
    ASSERT_EQ(Run(InterfacePtr<ITextModelCmds>(story, IID_ITEXTMODELCMDS)->DeleteCmd(4, 4)), kSuccess);
    EXPECT_FALSE(doc.db->IsValidUID(holder));
    EXPECT_FALSE(doc.db->IsValidUID(inner));
    EXPECT_FALSE(doc.db->IsValidUID(innerStory.uid));
    EXPECT_EQ(Model(story)->GetOwnedItemCount(), 1);
    ASSERT_TRUE(DB()->Undo());
    EXPECT_EQ(Serialized(doc), saved);
    // Deleting the frame that shows the story deletes every holder in it.
    ASSERT_EQ(host::cmds::DeleteItems(UIDList(UIDRef(doc.db, frame))), kSuccess);
    EXPECT_FALSE(doc.db->IsValidUID(holder));
    EXPECT_FALSE(doc.db->IsValidUID(inner));
}

// --- Text on a path ---------------------------------------------------------------------

TEST_F(TextServices, TextOnAPathComposesAlongItSavesAndGoesWithTheSpline)
{
    // 60 wide and 20 high, so small that the text below does not fit along its outline.
    const UID spline = host::CreateGraphicFrame(doc, page, PMRect(0, 300, 60, 320));
    const UIDRef splineRef(doc.db, spline);
    Utils<IPageItemTypeUtils> types;
    EXPECT_FALSE(types->IsTextOnPath(splineRef));
    const std::string before = Serialized(doc);
    InterfacePtr<ICommand> cmd(TextOnPathUtils::BuildNewTextOnPathCmd(
        splineRef, WideString(u"Along the path runs more text than it holds")));
    ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
    // A spline takes one path text, so the second is refused. The undo below then has to take back
    // the first, frame and story included, in one step.
    EXPECT_NE(Run(TextOnPathUtils::BuildNewTextOnPathCmd(splineRef, WideString(u"again"))), kSuccess);
    const std::string made = Serialized(doc);
    ASSERT_TRUE(DB()->Undo());
    EXPECT_EQ(Serialized(doc), before);
    EXPECT_FALSE(types->IsTextOnPath(splineRef));
    ASSERT_TRUE(DB()->Redo());
    EXPECT_EQ(Serialized(doc), made);
    EXPECT_TRUE(types->IsTextOnPath(splineRef));
    EXPECT_FALSE(types->IsGraphicFrame(splineRef) && types->IsTextFrame(splineRef));

    InterfacePtr<IPathTextData> path(splineRef, IID_IPATHTEXTDATA);
    // Kept as UIDs and not as interfaces, so that they can be compared after the reopening,
    // against the copy and after the delete.
    const UID top = path->GetTOPFrameUID(), pathStory = path->GetStoryUID();
    ASSERT_NE(top, kInvalidUID);
    EXPECT_EQ(doc.db->GetClass(top), kTOPFrameBoss);
    // The link runs both ways: the spline names the frame of its path text, and that frame names
    // the spline.
    EXPECT_EQ(InterfacePtr<IPathTextData>(doc.db, top, IID_IPATHTEXTDATA)->GetSplineUID(), spline);
    EXPECT_EQ(InterfacePtr<IHierarchy>(splineRef, IID_IHIERARCHY)->GetChildCount(), 0);   // content stays as it was
    const UIDRef pathStoryRef(doc.db, pathStory);
    EXPECT_EQ(host::StoryText(pathStoryRef), u"Along the path runs more text than it holds");
    // One line no longer than the outline (2 x 60 + 2 x 20), the rest overset.
    std::vector<ComposedLine> lines = Lines(pathStoryRef);
    // Fatal, because lines[0] is read just below.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].column, top);
    EXPECT_LE(lines[0].width, 160);
    EXPECT_TRUE(InterfacePtr<IComposeScanner>(pathStoryRef, IID_ICOMPOSESCANNER)->IsOverset());
    // A larger size holds fewer characters.
    const int32 held = lines[0].textSpan;
    AttributeBossList big;
    big.ApplyAttribute(Real(kTextAttrPointSizeBoss, 20));
    // Enlarging the first ten characters is enough: they use up more of an outline that stays as
    // long as before, so fewer characters fit on it.
    ASSERT_EQ(Run(TextAttrUtils::BuildApplyTextAttrCmd(pathStoryRef, 0, 10, big)), kSuccess);
    EXPECT_LT(Lines(pathStoryRef).at(0).textSpan, held);
    // Let go of before the document closes; afterwards the interface is queried anew from the
    // spline's UID.
    path.reset();

    SaveAndReopen("path.vdoc");
    EXPECT_EQ(InterfacePtr<IPathTextData>(doc.db, spline, IID_IPATHTEXTDATA)->GetStoryUID(), pathStory);
    // Taken after the size change and the reopening, so it is the state that undoing the copy and
    // undoing the delete must each return to.
    const std::string saved = Serialized(doc);

    // A copy of the spline has a path text of its own.
    InterfacePtr<ICommand> dup(Utils<IPageItemUtils>()->QueryDuplicateCmd(UIDList(UIDRef(doc.db, spline)), UIDRef()));
    ASSERT_EQ(CmdUtils::ProcessCommand(dup), kSuccess);
    InterfacePtr<IPathTextData> copyPath(doc.db, dup->GetItemList()->At(dup->GetItemList()->Length() - 1),
                                         IID_IPATHTEXTDATA);
    ASSERT_TRUE(copyPath);
    // The copy must not refer to the original's frame or story, although its text reads the same.
    EXPECT_NE(copyPath->GetTOPFrameUID(), top);
    EXPECT_NE(copyPath->GetStoryUID(), pathStory);
    EXPECT_EQ(host::StoryText(UIDRef(doc.db, copyPath->GetStoryUID())), u"Along the path runs more text than it holds");
    // Released first, as the undo removes the spline it was obtained from.
    copyPath.reset();
    ASSERT_TRUE(DB()->Undo());
    EXPECT_EQ(Serialized(doc), saved);

    // The frame and story go with the spline, and come back with undo.
    ASSERT_EQ(host::cmds::DeleteItems(UIDList(UIDRef(doc.db, spline))), kSuccess);
    EXPECT_FALSE(doc.db->IsValidUID(top));
    EXPECT_FALSE(doc.db->IsValidUID(pathStory));
    // A single undo brings back the spline, the frame and the story together, so the delete counts
    // as one step whatever it took along.
    ASSERT_TRUE(DB()->Undo());
    EXPECT_EQ(Serialized(doc), saved);
}

}  // namespace
