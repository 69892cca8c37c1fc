// The host's tagged text and its import providers: files in every header's
// encoding read into a story, the host's own formatting written and read
// back exactly, what the reader does not know reported with its tag, the
// providers' answers and numbering, and a script run by vdphost that
// imports a file of the host grammar.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "DocumentTestSupport.h"
#include "VdphostRunner.h"
#include "platform/host/TextModelSupport.h"
#include "platform/sdk/IAttrImportExport.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IFontMgr.h"
#include "platform/sdk/IImportProvider.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/IStoryList.h"
#include "platform/sdk/IStyles.h"
#include "platform/sdk/ISwatches.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/StreamUtil.h"
#include "platform/sdk/TextAttrUtils.h"
#include "platform/sdk/Utils.h"

using namespace testdoc;

namespace {

// Covers tagged text from both sides: the fixture gives each test a new document with one text
// frame whose story reads "old", and the tests import into that story, export from it or ask the
// registered import providers. Files are written byte for byte into the test's folder, so that
// headers, marks and line ends reach the reader unchanged. The last two tests leave the fixture's
// story alone and run the host program on a script, judging it by its exit code and output.
class TaggedText : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        doc = NewDoc();
        frame = host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(0, 0, 400, 200), u"old");
        story = UIDRef(doc.db, host::StoryOfFrame(UIDRef(doc.db, frame)));
    }
    // Binary mode keeps CR, LF and bytes above 0x7F as given. A second call with the same name
    // replaces the file, which lets the loops below reuse one name.
    IDFile Write(const std::string& name, const std::string& bytes)
    {
        const IDFile f = FileIn(name);
        std::ofstream(f.GetPath(), std::ios::binary) << bytes;
        return f;
    }
    // A null command counts as kFailure, so a builder that refuses its arguments fails the test
    // and does not crash it. The global error code is reset afterwards, so one command's error is
    // not carried into the next.
    static ErrorCode Run(ICommand* made)
    {
        InterfacePtr<ICommand> cmd(made);
        const ErrorCode err = cmd ? CmdUtils::ProcessCommand(cmd) : kFailure;
        ErrorUtils::PMResetGlobalErrorCode();
        return err;
    }
    template <class I, class Set>
    ErrorCode Apply(const UIDRef& s, int32 start, int32 length, ClassID cls, PMIID iid, Set set,
                    ClassID strand = kCharAttrStrandBoss)
    {
        InterfacePtr<I> a(static_cast<I*>(CreateObject(cls, iid)));
        set(a.get());
        AttributeBossList list;
        list.ApplyAttribute(a);
        return Run(TextAttrUtils::BuildApplyTextAttrCmd(s, start, length, list, {}, strand));
    }
    // Gives an empty string both when no font style is set at the position and when the attribute
    // has no string interface, so plain text simply compares unequal to "Bold".
    PMString FontStyleAt(const UIDRef& s, int32 position)
    {
        const host::text::AttributeMap m = host::text::AttributesAt(s.db, s.uid, position);
        auto it = m.find(kTextAttrFontStyleBoss.Get());
        if (it == m.end())
            return PMString();
        InterfacePtr<ITextAttrString> v(static_cast<ITextAttrString*>(hostsdk::CreateAttribute(it->second, IID_ITEXTATTRSTRING)));
        return v ? v->GetString() : PMString();
    }
    UIDRef doc;
    UID frame = kInvalidUID;
    UIDRef story;
};

// Splits each 16-bit unit into a high and a low byte and writes them in the chosen order: U+0141
// becomes 01 41 big-endian and 41 01 little-endian. The mark is U+FEFF in that same order.
std::string UTF16(const std::u16string& s, bool big, bool mark)
{
    std::string out;
    if (mark)
        out += big ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t c : s) {
        const char hi = char(c >> 8), lo = char(c & 0xFF);
        out += big ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

TEST_F(TaggedText, EveryHeaderReadsItsEncoding)
{
    // The bold tag covers the first four letters and <ct:> ends it before the space and the euro
    // sign, hence the 4 in both UTF-16 cases.
    const std::u16string unicodeBody = u"<UNICODE-MAC>\n<ct:Bold>\u0141\u00F3d\u017A<ct:> \u20AC";
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string text;
        // The number of characters at the start that must be bold; 0 means none in the whole text.
        int32 boldTo;
    } cases[] = {
        {"Mac Roman", "<ASCII-MAC>\r\n<ct:Bold>caf\x8E<ct:>\r\nnext", u"caf\u00E9\rnext", 4},
        {"ANSI Mac", "<ANSI-MAC>\ra\\<b\\>", u"a<b>", 0},
        {"Windows-1252", "<ASCII-WIN>\n\x80 \x93q\x94", u"\u20AC \u201Cq\u201D", 0},
        {"escapes", "<ASCII-MAC>\n<0x0141><0x00F3>d<0x017A> <0x2014>\\\\", u"\u0141\u00F3d\u017A \u2014\\", 0},
        {"UTF-16 big-endian", UTF16(unicodeBody, true, true), u"\u0141\u00F3d\u017A \u20AC", 4},
        {"UTF-16 little-endian", UTF16(unicodeBody, false, true), u"\u0141\u00F3d\u017A \u20AC", 4},
        {"UTF-8 after its mark", "\xEF\xBB\xBF<UNICODE-WIN>\n\xC5\x81" "a", u"\u0141a", 0},
        {"plug-in form keeps line ends", "<vdpTagged:MAC>a\nb\r\nc", u"a\nb\r\nc", 0},
        {"definitions only", "<ASCII-MAC>\n<vsn:5><fset:Roman><ctable:=<Black:COLOR:CMYK:Process:0,0,0,1>>\n", u"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        ASSERT_EQ(host::ImportTaggedText(story, Write("in.txt", c.bytes), &why), kSuccess) << why;
        // All cases go into the same story, so an import must replace what the case before left
        // there. The definitions-only case, which follows one with text, has to end with an empty
        // story.
        EXPECT_EQ(host::StoryText(story), c.text);
        // Every position is checked both ways: in the Mac Roman case 0 to 3 are bold, and the
        // return at 4 and the word after it are not.
        for (int32 i = 0; i < int32(c.text.size()); ++i)
            EXPECT_EQ(FontStyleAt(story, i) == PMString("Bold"), i < c.boldTo) << i;
    }
}

TEST_F(TaggedText, WhatTheReaderDoesNotKnowIsReportedWithItsTagAndChangesNothing)
{
    struct Case {
        const char* bytes;
        const char* said;
    } cases[] = {
        {"<ASCII-MAC>\nHi<cB:1>", "unknown tag in <cB:1>"},
        {"<ASCII-MAC>\n<xx>", "unknown tag in <xx>"},
        {"<ASCII-MAC>\n<pstyle:Nope>Hi", "no paragraph style named \"Nope\" in <pstyle:Nope>"},
        {"<ASCII-MAC>\n<cstyle:Nope>Hi", "no character style named \"Nope\" in <cstyle:Nope>"},
        {"<ASCII-MAC>\n<cc:Teal>Hi", "no swatch named \"Teal\" in <cc:Teal>"},
        {"<ASCII-MAC>\n<cu:2>Hi", "not 1 or empty in <cu:2>"},
        {"<ASCII-MAC>\n<cp:Up>Hi", "unknown value in <cp:Up>"},
        {"<ASCII-MAC>\nHi<ct:Bold", "a tag is not closed: <ct:Bold"},
        {"<ASCII-XYZ>\nHi", "unknown tagged-text header <ASCII-XYZ>"},
        {"Hi", "not a tagged-text file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::string why;
        EXPECT_NE(host::ImportTaggedText(story, Write("bad.txt", c.bytes), &why), kSuccess);
        // The message is compared whole, so its wording and the quoted tag are both fixed by this
        // table.
        EXPECT_EQ(why, c.said);
        // "Hi" before a bad tag must not arrive either: an import is all or nothing. This also
        // means that every case starts from the same text.
        EXPECT_EQ(host::StoryText(story), u"old");
    }
}

// The writer's host tags read back to the same styles and attributes at
// every character, in both encodings.
TEST_F(TaggedText, HostFormattingRoundTrips)
{
    // The first paragraph takes positions 0 to 9 with its return, and the second starts at 10. The
    // ranges below count from there: 15 to 18 is "with" and 20 to 23 is the word with the umlaut.
    ASSERT_EQ(host::SetFrameText(UIDRef(doc.db, frame), u"Head line\rBody with B\u00F6ld, \u2603 and <x>\rEnd"), kSuccess);
    // The colon here, the equals sign in the character style's name and the angle brackets in the
    // swatch's name all belong to the tag grammar, so the writer has to mark them for the reader
    // to get the same names back.
    InterfacePtr<ICommand> head(TextStyleUtils::BuildNewStyleCmd(doc.db, kParaAttrStrandBoss, PMString("Head: 1"),
                                                                 kInvalidUID, AttributeBossList()));
    ASSERT_EQ(CmdUtils::ProcessCommand(head), kSuccess);
    InterfacePtr<ICommand> em(TextStyleUtils::BuildNewStyleCmd(doc.db, kCharAttrStrandBoss, PMString("Em=1"),
                                                               kInvalidUID, AttributeBossList()));
    ASSERT_EQ(CmdUtils::ProcessCommand(em), kSuccess);
    ASSERT_EQ(Run(TextStyleUtils::BuildApplyStyleByNameCmd(story, 0, 1, PMString("Head: 1"), kParaAttrStrandBoss)), kSuccess);
    ASSERT_EQ(Run(TextStyleUtils::BuildApplyStyleByNameCmd(story, 15, 4, PMString("Em=1"), kCharAttrStrandBoss)), kSuccess);
    ASSERT_EQ(Run(Utils<ISwatchUtils>()->QueryNewProcessCMYKSwatchCmd(doc.db, PMString("Red <1>"), 0, 1, 1, 0)), kSuccess);
    const UID red = Utils<ISwatchUtils>()->FindSwatch(doc.db, PMString("Red <1>"));
    InterfacePtr<IDocFontMgr> fonts(doc.db, doc.uid, IID_IDOCFONTMGR);
    // The font attribute holds the UID of a family object in the document, so the family must be
    // added before its UID can be asked for.
    ASSERT_EQ(fonts->AddFontFamily(PMString("Liberation Serif")), kSuccess);
    const UID serif = fonts->GetFontFamilyUID(PMString("Liberation Serif"));
    // The ranges from here on overlap on purpose. Size covers 10 to 17 and bold 15 to 18, so size
    // ends inside the bold word, and the writer must open and close each attribute independently
    // of the others.
    ASSERT_EQ(Apply<ITextAttrString>(story, 15, 4, kTextAttrFontStyleBoss, IID_ITEXTATTRSTRING,
                                     [](ITextAttrString* a) { a->SetString(PMString("Bold")); }), kSuccess);
    // A size with a fraction shows that the value is not rounded on its way through the file.
    ASSERT_EQ(Apply<ITextAttrRealNumber>(story, 10, 8, kTextAttrPointSizeBoss, IID_ITEXTATTRREALNUMBER,
                                         [](ITextAttrRealNumber* a) { a->SetRealNumber(10.25); }), kSuccess);
    ASSERT_EQ(Apply<ITextAttrUID>(story, 0, 4, kTextAttrColorBoss, IID_ITEXTATTRUID,
                                  [&](ITextAttrUID* a) { a->SetUIDData(red); }), kSuccess);
    // Positions 2 to 21 cross the return at 9, so a character attribute must carry over into the
    // next paragraph.
    ASSERT_EQ(Apply<ITextAttrUID>(story, 2, 20, kTextAttrFontFamilyBoss, IID_ITEXTATTRUID,
                                  [&](ITextAttrUID* a) { a->SetUIDData(serif); }), kSuccess);
    ASSERT_EQ(Apply<ITextAttrBoolean>(story, 5, 4, kTextAttrUnderlineBoss, IID_ITEXTATTRBOOLEAN,
                                      [](ITextAttrBoolean* a) { a->SetBoolean(1); }), kSuccess);
    ASSERT_EQ(Apply<ITextAttrBoolean>(story, 6, 1, kTextAttrStrikethroughBoss, IID_ITEXTATTRBOOLEAN,
                                      [](ITextAttrBoolean* a) { a->SetBoolean(1); }), kSuccess);
    ASSERT_EQ(Apply<ITextAttrInt>(story, 21, 2, kTextAttrPositionModeBoss, IID_ITEXTATTRPOSITIONMODE,
                                  [](ITextAttrInt* a) { a->SetInt(TextAttrValues::kSuperscript); }), kSuccess);
    ASSERT_EQ(Apply<ITextAttrInt>(story, 22, 6, kTextAttrCapitalModeBoss, IID_ITEXTATTRCAPITALMODE,
                                  [](ITextAttrInt* a) { a->SetInt(TextAttrValues::kSmallCaps); }), kSuccess);
    // Length 0 at position 12 is enough for a paragraph attribute: it goes to the paragraph that
    // holds the position.
    ASSERT_EQ(Apply<ITextAttrInt>(story, 12, 0, kTextAttrAlignmentBoss, IID_ITEXTATTRALIGN,
                                  [](ITextAttrInt* a) { a->SetInt(TextAttrValues::kAwayFromSpine); }, kParaAttrStrandBoss),
              kSuccess);

    InterfacePtr<ITextModel> m(story, IID_ITEXTMODEL);
    // The snowman, U+2603, is in neither Mac Roman nor Windows-1252, so a file in one of those can
    // carry it only as an escape such as <0x2603>.
    for (int32 encoding : {kTaggedTextPlatform, kTaggedTextUTF16}) {
        SCOPED_TRACE(encoding);
        std::string why;
        const IDFile file = FileIn("out.txt");
        ASSERT_EQ(host::ExportTaggedText(story, file, encoding, &why), kSuccess) << why;
        // The copy is a new story in the same document, so swatch and font family UIDs inside the
        // attributes can be compared directly.
        const UID other = host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(0, 300, 400, 500), u"x");
        const UIDRef copy(doc.db, host::StoryOfFrame(UIDRef(doc.db, other)));
        ASSERT_EQ(host::ImportTaggedText(copy, file, &why), kSuccess) << why;
        ASSERT_EQ(host::StoryText(copy), host::StoryText(story));
        // TotalLength also counts the story's closing character, so its attributes and styles have
        // to match too.
        for (int32 i = 0; i < m->TotalLength(); ++i) {
            EXPECT_EQ(host::text::AttributesAt(doc.db, copy.uid, i), host::text::AttributesAt(doc.db, story.uid, i)) << i;
            for (ClassID strand : {kCharAttrStrandBoss, kParaAttrStrandBoss})
                EXPECT_EQ(TextStyleUtils::GetStyleNameAt(copy, i, strand), TextStyleUtils::GetStyleNameAt(story, i, strand))
                    << i;
        }
    }
}

TEST_F(TaggedText, ProvidersAnswerAndImportIntoScratchStories)
{
    InterfacePtr<IK2ServiceRegistry> registry(
        static_cast<IK2ServiceRegistry*>(GetExecutionContextSession()->QueryInterface(IID_IK2SERVICEREGISTRY)));
    ASSERT_TRUE(registry);
    ASSERT_EQ(registry->GetServiceProviderCount(kImportProviderService), 2);
    // Looks up the nth provider and gives back its import interface. The numbering is fixed: 0 is
    // the tagged-text reader and 1 the plain text filter.
    auto provider = [&](int32 n) {
        InterfacePtr<IK2ServiceProvider> p(registry->QueryNthServiceProvider(kImportProviderService, n));
        return InterfacePtr<IImportProvider>(p, IID_IIMPORTPROVIDER);
    };
    ASSERT_TRUE(provider(0) && provider(1));
    EXPECT_EQ(provider(0)->GetFormatName(0), PMString("Tagged Text"));
    EXPECT_EQ(provider(1)->GetFormatName(0), PMString("Text Import Filter"));
    // An index equal to the count is past the end and must give null.
    EXPECT_FALSE(registry->QueryNthServiceProvider(kImportProviderService, 2));

    // tagged and plain are the two providers' answers for the same bytes. The tagged reader says 2
    // for its own header and 0 otherwise, while the plain filter says 1 to all five, so the higher
    // answer picks the right reader.
    struct Case {
        std::string bytes;
        int32 tagged, plain;
        std::u16string plainText;
    } cases[] = {
        {"<ASCII-MAC>\nHi", 2, 1, u"<ASCII-MAC>\rHi"},
        {UTF16(u"<UNICODE-WIN>\nHi", false, true), 2, 1, u"<UNICODE-WIN>\rHi"},
        {"caf\x8E\r\nnext\nlast", 0, 1, u"caf\u00E9\rnext\rlast"},
        {"\xEF\xBB\xBF\xC5\x81\xC3\xB3" "d\xC5\xBA", 0, 1, u"\u0141\u00F3d\u017A"},
        {UTF16(u"\u0141\u00F3d\u017A", true, true), 0, 1, u"\u0141\u00F3d\u017A"},
    };
    InterfacePtr<IStoryList> stories(doc, IID_ISTORYLIST);
    const int32 storiesBefore = stories->GetStoryCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        InterfacePtr<IPMStream> s(
            StreamUtil::CreatePointerStreamRead(reinterpret_cast<const uchar*>(c.bytes.data()), c.bytes.size()));
        EXPECT_EQ(provider(0)->CanImportThisStream(s), c.tagged);
        // Looking at the bytes moves the stream, so it goes back to the start before each further
        // use; otherwise the next reader would miss the header or the mark.
        s->Seek(0, kSeekFromStart);
        EXPECT_EQ(provider(1)->CanImportThisStream(s), c.plain);
        s->Seek(0, kSeekFromStart);
        UIDRef scratch;
        ASSERT_EQ(provider(1)->ImportThis(doc.db, s, &scratch), kSuccess);
        // The plain filter keeps tags as ordinary text and turns both CR LF and LF into a single
        // return.
        EXPECT_EQ(host::StoryText(scratch), c.plainText);
        EXPECT_EQ(stories->GetStoryCount(), storiesBefore + 1);
        // Each import adds one story. Deleting it brings the count back to storiesBefore, on which
        // the next case's check relies.
        InterfacePtr<ICommand> del(CmdUtils::CreateCommand(kDeleteStoryCmdBoss));
        del->SetItemList(UIDList(scratch));
        ASSERT_EQ(CmdUtils::ProcessCommand(del), kSuccess);
    }
    // A refused import leaves no scratch story behind.
    const std::string bad = "<ASCII-MAC>\n<nope:1>";
    InterfacePtr<IPMStream> s(StreamUtil::CreatePointerStreamRead(reinterpret_cast<const uchar*>(bad.data()), bad.size()));
    UIDRef scratch;
    PMString why;
    EXPECT_NE(provider(0)->ImportThis(doc.db, s, &scratch, &why), kSuccess);
    EXPECT_EQ(why.GetUTF8String(), "unknown tag in <nope:1>");
    // On failure the out parameter stays invalid, so a caller has nothing to delete.
    EXPECT_EQ(scratch.uid, kInvalidUID);
    EXPECT_EQ(stories->GetStoryCount(), storiesBefore);
}

// A script run by the host program imports a file of the host grammar.
TEST_F(TaggedText, ScriptRunByVdphostImportsHostTaggedTextIntoAFrame)
{
    namespace fs = std::filesystem;
    const fs::path folder = fDir;
    fs::create_directories(folder / "plugins");
    const fs::path tagged = folder / "in.txt";
    // The swatch "Sea" exists only through the <ctable:> definition, and an unknown swatch name
    // fails an import, so success also shows that definitions take effect before the text that
    // uses them. The line ends after the header and after the definitions add no return to the
    // story.
    std::ofstream(tagged, std::ios::binary)
        << "<ASCII-MAC>\r\n<vsn:5><fset:Roman><ctable:=<Black:COLOR:CMYK:Process:0,0,0,1><Sea:COLOR:CMYK:Process:1,0.2,0,0>>\r\n"
           "<pstyle:NormalParagraphStyle><pta:Center>Hello <ct:Bold><cc:Sea>bold<cc:><ct:> \\<world\\>\r\n"
           "<0x0141><0x00F3>d<0x017A> <cs:9>small";
    const fs::path script = folder / "import.jsx";
    // encodeURIComponent turns the contents into plain ASCII, so the check does not hang on the
    // output's encoding: the return prints as %0D and U+0141 as its UTF-8 bytes, %C5%81.
    std::ofstream(script) << "var doc = app.documents.add();\n"
                             "var f = doc.pages[0].textFrames.add({geometricBounds: [72, 72, 300, 400]});\n"
                             "f.importTaggedText('" + tagged.string() + "');\n"
                             "print(encodeURIComponent(f.contents));\n";
    const vdphost_test::ProgramResult r = vdphost_test::RunProgram(
        {vdphost_test::VdphostPath(), "--base", (folder / "base").string(), "--plugins", (folder / "plugins").string(),
         "--timeout", "5", "run", script.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Hello%20bold%20%3Cworld%3E%0D%C5%81%C3%B3d%C5%BA%20small\n");
}

// What is not a regular file that reads to its end is refused with the
// reason, as the other readers refuse it: the script catches each error and
// the run ends well (not aborted by a read error, not waiting on a FIFO's
// writer or reading /dev/zero until the time-out), and the frame keeps its
// text.
TEST_F(TaggedText, AFolderADeviceOrAFailingReadIsRefusedWithItsReason)
{
    namespace fs = std::filesystem;
    const fs::path folder = fDir;
    fs::create_directories(folder / "plugins");
    fs::create_directories(folder / "a folder");
    const fs::path fifo = folder / "pipe.txt";
    // Nothing ever opens this pipe for writing, so a plain blocking open for reading would wait
    // for ever.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path, error;
    };
    // Each path fails at a different step. On Linux /proc/self/mem looks like a regular file and
    // opens, but a read at offset 0 gives an input/output error, so it gets past a check of the
    // file's type and fails only while reading.
    const Case cases[] = {
        {(folder / "a folder").string(), "it is a folder"},
        {fifo.string(), "it is not a regular file that can be read"},
        {"/dev/zero", "it is not a regular file that can be read"},
        {"/proc/self/mem", "Input/output error"},
        {(folder / "none.txt").string(), "no such file"},
    };
    std::string script = "var doc = app.documents.add();\n"
                         "var f = doc.pages[0].textFrames.add({geometricBounds: [72, 72, 300, 400]});\n"
                         "f.contents = 'kept';\n"
                         "function tryImport(p) { try { f.importTaggedText(p); print('imported'); }"
                         " catch (e) { print(String(e)); } }\n";
    std::string expected;
    // The script and its expected output grow in the same loop, so the order of the messages
    // always matches the order of the calls.
    for (const Case& c : cases) {
        script += "tryImport('" + c.path + "');\n";
        expected += "Error: cannot import " + c.path + ": cannot read " + c.path + ": " + c.error + "\n";
    }
    script += "print(f.contents);\n";
    expected += "kept\n";
    const fs::path file = folder / "refused.jsx";
    std::ofstream(file) << script;
    // The program's own limit is 20 seconds. The outer timeout kills it after 60 in case it is
    // stuck where its own limit cannot end it.
    const vdphost_test::ProgramResult r = vdphost_test::RunProgram(
        {"timeout", "-s", "KILL", "60", vdphost_test::VdphostPath(), "--base", (folder / "base").string(), "--plugins",
         (folder / "plugins").string(), "--timeout", "20", "run", file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, expected) << r.err;
}

}  // namespace
