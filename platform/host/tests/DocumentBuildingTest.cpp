// The host services document building uses: spreads of several pages and
// their duplication, numbering sections, page deletion, the page-item and
// page utilities, the used-font list, deferred after-signals and the second
// file reference of a database.
#include <fstream>
#include <sstream>

#include "DocumentTestSupport.h"
#include "platform/host/HostCommands.h"
#include "platform/sdk/CIdleTask.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/HostFolders.h"
#include "platform/sdk/IFontMgr.h"
#include "platform/sdk/IImportFileCmdData.h"
#include "platform/sdk/IPageCommands.h"
#include "platform/sdk/IPageItemListUtils.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/ISectionList.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/IUsedFontList.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/TextAttrUtils.h"
#include "platform/sdk/Utils.h"

using namespace testdoc;

namespace {

// These tests build a fresh document through the host functions, change it with commands, and read
// the result back through host queries and interfaces. The helpers flatten page names and spread
// sizes into vectors, so one comparison checks a whole layout. Helpers that run commands return
// the error code instead of asserting it, because several tests expect a command to be refused.
class DocumentBuildingTest : public DocumentTest {
protected:
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. If creation
    // fails, the test is marked failed but still goes on with whatever UIDRef came back.
    UIDRef Doc(int32 pages, int32 perSpread)
    {
        host::NewDocumentOptions o;
        o.pageCount = pages;
        o.pagesPerSpread = perSpread;
        UIDRef doc;
        EXPECT_EQ(host::NewDocument(&doc, o), kSuccess);
        return doc;
    }
    static std::vector<std::string> Names(const UIDRef& doc)
    {
        std::vector<std::string> out;
        for (int32 i = 0; i < host::PageCount(doc); ++i)
            out.push_back(host::PageName(doc, host::PageUID(doc, i)).GetUTF8String());
        return out;
    }
    // Lists spreads in document order, so three pages at two per spread read as {2, 1}.
    static std::vector<int32> PagesPerSpread(const UIDRef& doc)
    {
        std::vector<int32> out;
        for (UID s : host::Spreads(doc))
            out.push_back(InterfacePtr<ISpread>(doc.db, s, IID_ISPREAD)->GetNumPages());
        return out;
    }
    // Runs a command that needs no more than an item list. A missing command counts as kFailure,
    // so a caller expecting success reports it.
    static ErrorCode Run(ClassID cls, const UIDList& items)
    {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(cls));
        if (!cmd)
            return kFailure;
        cmd->SetItemList(items);
        // Only some commands carry this flag. It is set where present, and the others run with the
        // item list alone.
        if (InterfacePtr<IBoolData> value{cmd, IID_IBOOLDATA})
            value->Set(1);
        return CmdUtils::ProcessCommand(cmd);
    }
    // The page index counts from 0 and is turned into a UID here, so it must be valid at the time
    // of the call. The marker is fixed to "Part", which the section test reads back.
    static ErrorCode StartSection(const UIDRef& doc, int32 pageIndex, const char* prefix, int32 style, int32 start)
    {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSectionCmdBoss));
        InterfacePtr<ISectionCmdData> data(cmd, IID_ISECTIONCMDDATA);
        if (!data)
            return kFailure;
        SectionSettings s;
        s.prefix = PMString(prefix);
        s.marker = PMString("Part");
        s.style = style;
        s.startNumber = start;
        data->Set(UIDRef(doc.db, host::PageUID(doc, pageIndex)), s);
        return CmdUtils::ProcessCommand(cmd);
    }
    // A text frame inside page i of the document.
    static UID FrameOn(const UIDRef& doc, int32 i, const std::u16string& text)
    {
        // Pages of a spread lie side by side in one coordinate space, so the frame is offset from
        // the page's left edge. On a page starting at 612 it spans 622 to 812. Without the offset,
        // a frame meant for the second page would land on the first.
        const PMRect p = host::PageBounds(doc, host::PageUID(doc, i));
        return host::CreateTextFrame(doc, host::PageUID(doc, i), PMRect(p.left + 10, 10, p.left + 200, 100), text);
    }
};

TEST_F(DocumentBuildingTest, DuplicatingASpreadAppendsItsPagesAndTheirItems)
{
    struct Case {
        int32 spread;
        std::vector<int32> perSpread;   // after the duplication
        std::vector<int32> copiedFrom;  // the new pages: which page each copies
    };
    // Copying spread 0 of {2, 1} appends a two-page spread, so pages 3 and 4 repeat pages 0 and 1.
    // Copying spread 1 appends one page that repeats page 2.
    for (const Case& c : {Case{0, {2, 1, 2}, {0, 1}}, Case{1, {2, 1, 1}, {2}}}) {
        SCOPED_TRACE(c.spread);
        const UIDRef doc = Doc(3, 2);
        ASSERT_EQ(PagesPerSpread(doc), (std::vector<int32>{2, 1}));
        std::vector<std::u16string> texts = {u"first", u"second", u"third"};
        // One frame with its own text per page lets the checks below tell which page a copy came
        // from.
        for (int32 i = 0; i < 3; ++i)
            ASSERT_NE(FrameOn(doc, i, texts[size_t(i)]), kInvalidUID);
        const UID source = host::Spreads(doc)[size_t(c.spread)];
        // The command is made here and not through Run because its item list is read after
        // processing. It then holds the new spread in place of the source.
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kDuplicateSpreadCmdBoss));
        cmd->SetItemList(UIDList(UIDRef(doc.db, source)));
        ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
        EXPECT_EQ(PagesPerSpread(doc), c.perSpread);
        ASSERT_EQ(cmd->GetItemList()->Length(), 1);
        EXPECT_EQ(cmd->GetItemList()->At(0), host::Spreads(doc).back());
        // Names must run on without a gap or repeat, "1" to "5" in the first case, so copied pages
        // do not bring their old numbers along.
        std::vector<std::string> names;
        for (int32 i = 1; i <= host::PageCount(doc); ++i)
            names.push_back(std::to_string(i));
        EXPECT_EQ(Names(doc), names);
        for (size_t k = 0; k < c.copiedFrom.size(); ++k) {
            // The document had three pages, so the copies start at index 3. With k = 1 in the
            // first case, page 4 is compared with page 1.
            const UID page = host::PageUID(doc, 3 + int32(k)), original = host::PageUID(doc, c.copiedFrom[k]);
            EXPECT_EQ(host::PageBounds(doc, page), host::PageBounds(doc, original));
            const std::vector<UID> items = host::ItemsOnPage(doc, page);
            ASSERT_EQ(items.size(), 1u);
            EXPECT_EQ(host::FrameText(UIDRef(doc.db, items[0])), texts[size_t(c.copiedFrom[k])]);
            // Equal text is not enough. The copy needs a story of its own, or editing it would
            // change the original too.
            EXPECT_NE(host::StoryOfFrame(UIDRef(doc.db, items[0])),
                      host::StoryOfFrame(UIDRef(doc.db, host::ItemsOnPage(doc, original)[0])));
        }
    }
    // Not one spread of the document: nothing changes.
    const UIDRef doc = Doc(2, 1);
    UIDList two(doc.db);
    for (UID s : host::Spreads(doc))
        two.Append(s);
    EXPECT_NE(Run(kDuplicateSpreadCmdBoss, two), kSuccess);
    EXPECT_EQ(host::PageCount(doc), 2);
}

TEST_F(DocumentBuildingTest, SectionsNumberPageNamesAndSurviveSaving)
{
    struct Case {
        int32 at;
        const char* prefix;
        int32 style;
        int32 start;
        std::vector<std::string> names;   // of the six pages afterwards
    };
    // Pages before the section keep their own count, and page i from there on gets start + i - at.
    // With at 2 and start 10, page 5 is "13". Upper letters go from Z at 26 to AA at 27, so start
    // 26 with prefix X gives XZ, XAA, XAB.
    const Case cases[] = {
        {2, "", kArabicNumbers, 10, {"1", "2", "10", "11", "12", "13"}},
        {0, "A-", kLowerRoman, 1, {"A-i", "A-ii", "A-iii", "A-iv", "A-v", "A-vi"}},
        {3, "X", kUpperLetters, 26, {"1", "2", "3", "XZ", "XAA", "XAB"}},
        {4, "", kUpperRoman, 0, {"1", "2", "3", "4", "0", "I"}},   // 0 and below in Arabic numbers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix + std::to_string(c.at));
        const UIDRef doc = Doc(6, 2);
        ASSERT_EQ(StartSection(doc, c.at, c.prefix, c.style, c.start), kSuccess);
        EXPECT_EQ(Names(doc), c.names);
        InterfacePtr<ISectionList> sections(doc.db, doc.uid, IID_ISECTIONLIST);
        // Page 5 is the last page and no case starts later than page 4, so it lies in the new
        // section in every case.
        const int32 s = sections->GetSectionIndexOfPage(host::PageUID(doc, 5));
        EXPECT_EQ(sections->GetSectionStartPageIndex(s), c.at);
        EXPECT_EQ(sections->GetSectionSettings(s).marker, PMString("Part"));
        const IDFile file = FileIn("sections.vdoc");
        ASSERT_EQ(host::SaveDocumentAs(doc, file), kSuccess);
        // Closed before it is opened again, so the second check of the names reads what was saved
        // and not the document still in memory.
        ASSERT_EQ(host::CloseDocument(doc), kSuccess);
        UIDRef again;
        ASSERT_EQ(host::OpenDocument(file, &again), kSuccess);
        EXPECT_EQ(Names(again), c.names);
        ASSERT_EQ(host::CloseDocument(again), kSuccess);
    }
    // A second section later, and one started on the same page replaces it.
    const UIDRef doc = Doc(4, 1);
    ASSERT_EQ(StartSection(doc, 1, "B", kArabicNumbers, 5), kSuccess);
    // The B section runs from page 1 up to this start on page 3, hence B5 and B6, and then C
    // begins its own count.
    ASSERT_EQ(StartSection(doc, 3, "C", kArabicNumbers, 1), kSuccess);
    EXPECT_EQ(Names(doc), (std::vector<std::string>{"1", "B5", "B6", "C1"}));
    ASSERT_EQ(StartSection(doc, 1, "D", kLowerLetters, 1), kSuccess);
    EXPECT_EQ(Names(doc), (std::vector<std::string>{"1", "Da", "Db", "C1"}));
    // The three are the section from page 0, D and C. A count of 4 would mean that B had been kept
    // beside D.
    EXPECT_EQ(InterfacePtr<ISectionList>(doc.db, doc.uid, IID_ISECTIONLIST)->GetSectionCount(), 3);
}

TEST_F(DocumentBuildingTest, DeletingPagesTakesTheirItemsAndRenumbers)
{
    struct Case {
        std::vector<int32> doomed;
        ErrorCode result;
        std::vector<int32> perSpread;
        std::vector<std::u16string> texts;   // of the frames left, in page order
        std::vector<std::string> names;
    };
    // The section S starts at page 2. Deleting page 1 leaves it on the old pages 2 and 3. Deleting
    // page 2 removes its first page, so old page 3 becomes S1. Deleting both ends the section and
    // the spread. Deleting every page is refused as a whole, with nothing removed.
    const Case cases[] = {
        {{1}, kSuccess, {1, 2}, {u"p0", u"p2", u"p3"}, {"1", "S1", "S2"}},
        {{2}, kSuccess, {2, 1}, {u"p0", u"p1", u"p3"}, {"1", "2", "S1"}},   // the section moves on
        {{2, 3}, kSuccess, {2}, {u"p0", u"p1"}, {"1", "2"}},                 // a spread goes with its pages
        {{0, 1, 2, 3}, kFailure, {2, 2}, {u"p0", u"p1", u"p2", u"p3"}, {"1", "2", "S1", "S2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doomed.size());
        const UIDRef doc = Doc(4, 2);
        // The texts "p0" to "p3" name the page each frame started on, so the survivors can be
        // recognised after the pages are renumbered.
        for (int32 i = 0; i < 4; ++i)
            ASSERT_NE(FrameOn(doc, i, u"p" + std::u16string(1, char16_t(u'0' + i))), kInvalidUID);
        ASSERT_EQ(StartSection(doc, 2, "S", kArabicNumbers, 1), kSuccess);
        // The pages are collected as UIDs before the deletion, since indexes shift once a page
        // goes. The UIDs also serve for the validity check at the end.
        UIDList pages(doc.db);
        for (int32 i : c.doomed)
            pages.Append(host::PageUID(doc, i));
        EXPECT_EQ(Run(kDeletePageCmdBoss, pages), c.result);
        EXPECT_EQ(PagesPerSpread(doc), c.perSpread);
        std::vector<std::u16string> texts;
        // This walks the items of the whole document, so a frame left behind by a deleted page
        // would show up as an extra text.
        for (UID item : host::AllPageItems(doc))
            texts.push_back(host::FrameText(UIDRef(doc.db, item)));
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(Names(doc), c.names);
        // After a success each listed UID must be gone from the database. After a refusal each
        // must still be valid.
        for (UID p : pages)
            EXPECT_EQ(c.result == kSuccess, !doc.db->IsValidUID(p));
    }
}

TEST_F(DocumentBuildingTest, PageItemListAndThePagesItemsTouch)
{
    const UIDRef doc = Doc(2, 2);   // pages side by side: 0..612 and 612..1224
    const UID page0 = host::PageUID(doc, 0), page1 = host::PageUID(doc, 1);
    const UID inside = host::CreateTextFrame(doc, page0, PMRect(10, 10, 100, 100), u"in");
    // Runs from 500 to 700 and so crosses the page edge at 612, with 112 units on page 0 and 88 on
    // page 1.
    const UID across = host::CreateTextFrame(doc, page0, PMRect(500, 10, 700, 100), u"across");
    // Ends at -200, left of page 0, although page 0 is the page passed to the call.
    const UID off = host::CreateTextFrame(doc, page0, PMRect(-300, 10, -200, 100), u"off");
    ASSERT_NE(off, kInvalidUID);
    UIDList items(doc.db);
    Utils<IPageItemListUtils>()->GetDocumentItems(doc, &items);
    // The frame off the pages still counts as an item of the document, and the list follows the
    // order of creation here.
    EXPECT_EQ(std::vector<UID>(items.begin(), items.end()), (std::vector<UID>{inside, across, off}));
    EXPECT_TRUE(Utils<IPageItemListUtils>()->IsInDocumentItems(doc.db, across));
    EXPECT_FALSE(Utils<IPageItemListUtils>()->IsInDocumentItems(doc.db, page0));
    struct Case {
        UID item;
        UID owner;
        std::vector<UID> touched;
    };
    // Ownership and touching differ: the crossing frame has one owner but touches both pages. The
    // outer frame has no owner even though it was created with page 0, so the answer comes from
    // where the frame lies.
    for (const Case& c : {Case{inside, page0, {page0}}, Case{across, page0, {page0, page1}}, Case{off, kInvalidUID, {}}}) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(Utils<IOwnerPageUtils>()->GetOwnerPageUID(UIDRef(doc.db, c.item)), c.owner);
        UIDList touched(doc.db);
        Utils<ITouchedPageUtils>()->GetTouchedPages(UIDRef(doc.db, c.item), &touched);
        EXPECT_EQ(std::vector<UID>(touched.begin(), touched.end()), c.touched);
    }
}

TEST_F(DocumentBuildingTest, UsedFontListAfterTextInTwoFontsAndAMissingOne)
{
    const UIDRef doc = Doc(1, 1);
    // Character positions matter below: "serif" starts at 6, "nowhere" at 17, and the text is 24
    // long. The first six characters keep the default font.
    const UID frame = FrameOn(doc, 0, u"plain serif bold nowhere");
    const UIDRef story(doc.db, host::StoryOfFrame(UIDRef(doc.db, frame)));
    InterfacePtr<IDocFontMgr> fonts(doc.db, doc.uid, IID_IDOCFONTMGR);
    // The families' objects are made inside a command, as the host does.
    ICommandSequence* seq = CmdUtils::BeginCommandSequence();
    ASSERT_EQ(fonts->AddFontFamily(PMString("Liberation Serif")), kSuccess);
    ASSERT_EQ(fonts->AddFontFamily(PMString("No Such Family")), kSuccess);
    ASSERT_EQ(CmdUtils::EndCommandSequence(seq), kSuccess);
    // The family is stored as the UID of a family object and the style as a plain string. A family
    // must therefore have been added to the document before it can be applied.
    auto apply = [&](int32 start, int32 length, const char* family, const char* style) {
        AttributeBossList list;
        InterfacePtr<ITextAttrUID> f(static_cast<ITextAttrUID*>(hostsdk::CreateObject(kTextAttrFontFamilyBoss, IID_ITEXTATTRUID)));
        f->SetUIDData(fonts->GetFontFamilyUID(PMString(family)));
        list.ApplyAttribute(f);
        InterfacePtr<ITextAttrString> s(static_cast<ITextAttrString*>(hostsdk::CreateObject(kTextAttrFontStyleBoss, IID_ITEXTATTRSTRING)));
        s->SetString(PMString(style));
        list.ApplyAttribute(s);
        return host::cmds::ApplyTextAttributes(story, start, length, list);
    };
    ASSERT_EQ(apply(6, 11, "Liberation Serif", "Bold"), kSuccess);     // "serif bold "
    ASSERT_EQ(apply(17, 7, "No Such Family", "Italic"), kSuccess);     // "nowhere"
    InterfacePtr<IUsedFontList> used(doc.db, doc.uid, IID_IUSEDFONTLIST);
    ASSERT_TRUE(used);
    used->Refresh();
    std::vector<std::string> inUse, missing, names;
    for (int32 i = 0; i < used->GetUsedFontCount(); ++i)
        inUse.push_back(used->GetNthUsedFontFamily(i).GetUTF8String() + "/" + used->GetNthUsedFontStyle(i).GetUTF8String());
    for (int32 i = 0; i < used->GetMissingFontCount(); ++i)
        missing.push_back(used->GetNthMissingFontFamily(i).GetUTF8String() + "/" +
                          used->GetNthMissingFontStyle(i).GetUTF8String());
    for (int32 i = 0; i < used->GetFontNameCount(); ++i)
        names.push_back(used->GetNthFontName(i).GetUTF8String() + (used->IsNthFontNameMissing(i) ? " missing" : ""));
    // DejaVu Sans comes from the untouched "plain ". It is absent from the font names, so the
    // lists do not share indexes: Liberation Serif is 1 among the used fonts and 0 among the
    // names.
    EXPECT_EQ(inUse, (std::vector<std::string>{"DejaVu Sans/Regular", "Liberation Serif/Bold"}));
    EXPECT_EQ(missing, (std::vector<std::string>{"No Such Family/Italic"}));
    EXPECT_EQ(names, (std::vector<std::string>{"Liberation Serif", "No Such Family missing"}));
    EXPECT_EQ(used->GetNthUsedFontUID(1), fonts->GetFontFamilyUID(PMString("Liberation Serif")));
    // A change of the text shows without asking for a refresh.
    ASSERT_EQ(host::SetFrameText(UIDRef(doc.db, frame), u"x"), kSuccess);
    // With the whole text replaced by "x", a single font remains in use, and the missing one is no
    // longer reported because no text uses it.
    EXPECT_EQ(used->GetUsedFontCount(), 1);
    EXPECT_EQ(used->GetMissingFontCount(), 0);
}

TEST_F(DocumentBuildingTest, DeferredAfterSignalsArriveOnTheNextIdleTick)
{
    const UIDRef doc = NewDoc();
    const IDFile file = FileIn("deferred.vdoc");
    ASSERT_EQ(host::SaveDocumentAs(doc, file), kSuccess);
    ASSERT_EQ(host::CloseDocument(doc), kSuccess);
    // Switched on only after the file has been saved and closed, so that preparation leaves no
    // deferred signal to mix with the steps.
    host::SetAfterSignalsDeferred(true);
    UIDRef opened;
    struct Step {
        const char* name;
        std::function<ErrorCode()> run;
        uint32 before, after;
    };
    // The order is fixed, since the steps share one document. The lambdas capture by reference, so
    // save, save as and close see the UIDRef that open filled in.
    const Step steps[] = {
        {"open", [&] { return host::OpenDocument(file, &opened); }, 3598, 3599},
        {"save", [&] { return host::SaveDocument(opened); }, 3600, 3601},
        {"save as", [&] { return host::SaveDocumentAs(opened, file); }, 3602, 3603},
        {"close", [&] { return host::CloseDocument(opened); }, 3609, 3610},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Emptied for each step, so the last signal read below cannot be one from the step before.
        Signals().clear();
        ASSERT_EQ(s.run(), kSuccess);
        ASSERT_FALSE(Signals().empty());
        EXPECT_EQ(Signals().back().service.v, s.before);   // inside the call: up to the work
        EXPECT_TRUE(hostsdk::HasPostedIdleWork());
        // Delivers the postponed signal. Without this tick the last one recorded would stay the
        // before-signal, such as 3598 for open.
        hostsdk::RunDueIdleTasks();
        ASSERT_FALSE(Signals().empty());
        EXPECT_EQ(Signals().back().service.v, s.after);
        EXPECT_EQ(Signals().back().docName, "deferred.vdoc");   // a closed document is still readable
    }
    // The switch takes no document, so it is turned back off here. The same open then delivers
    // 3599 inside the call and posts no idle work.
    host::SetAfterSignalsDeferred(false);
    Signals().clear();
    ASSERT_EQ(host::OpenDocument(file, &opened), kSuccess);
    EXPECT_EQ(Signals().back().service.v, 3599u);
    EXPECT_FALSE(hostsdk::HasPostedIdleWork());
}

TEST_F(DocumentBuildingTest, AnUntitledDocumentHasASecondFileReference)
{
    const UIDRef doc = NewDoc();
    EXPECT_EQ(doc.db->GetSysFile(), nullptr);
    ASSERT_NE(doc.db->GetSecondFile(), nullptr);
    // Copied by value, because the pointer returned by the database becomes null once the document
    // is saved to its own file.
    const IDFile second = *doc.db->GetSecondFile();
    EXPECT_EQ(second.GetPath(), HostFolders::Temp() + "/" + host::DocumentName(doc).GetUTF8String() + ".vdoc");
    // Saving there makes it the document's own file.
    ASSERT_EQ(host::SaveDocumentAs(doc, second), kSuccess);
    ASSERT_NE(doc.db->GetSysFile(), nullptr);
    EXPECT_EQ(doc.db->GetSysFile()->GetPath(), second.GetPath());
    EXPECT_EQ(doc.db->GetSecondFile(), nullptr) << "kept by its own file now";
    // A document can be without one.
    const UIDRef other = NewDoc();
    // An empty IDFile clears the reference.
    ASSERT_EQ(host::SetDocumentSecondFile(other, IDFile()), kSuccess);
    EXPECT_EQ(other.db->GetSecondFile(), nullptr);
}

TEST_F(DocumentBuildingTest, FilesNamingThePlacedFileByItsOldNumberOpen)
{
    const UIDRef doc = NewDoc();
    // The test never creates this PDF. Only the stored path matters, and it must survive the
    // change of number.
    const UID frame = host::CreateGraphicFrame(doc, host::PageUID(doc, 0), PMRect(0, 0, 100, 100), "/tmp/old.pdf");
    ASSERT_NE(frame, kInvalidUID);
    const IDFile file = FileIn("old.vdoc");
    ASSERT_EQ(host::SaveDocumentAs(doc, file), kSuccess);
    ASSERT_EQ(host::CloseDocument(doc), kSuccess);
    std::ifstream in(file.GetPath());
    std::stringstream text;
    text << in.rdbuf();
    std::string json = text.str();
    const std::string now = "\"iid\": \"0x2AE\"";
    // Checked first because replace throws when given npos, which would hide the real reason: the
    // saved file no longer contains this number.
    ASSERT_NE(json.find(now), std::string::npos);
    // 0x253 is 595, the number IID_IDOCUMENTUPDATE has now. When a saved file uses it for the
    // placed file, opening must still find the link and not take it for the update service.
    json.replace(json.find(now), now.size(), "\"iid\": \"0x253\"");
    // The temporary stream is closed at the end of this statement, so the text is fully written
    // before the document is opened.
    std::ofstream(file.GetPath()) << json;
    UIDRef again;
    ASSERT_EQ(host::OpenDocument(file, &again), kSuccess);
    EXPECT_EQ(host::FrameLinkPath(UIDRef(again.db, host::AllPageItems(again)[0])), "/tmp/old.pdf");
}

TEST_F(DocumentBuildingTest, PreparationAndUpdateAreRealCommandsAndServices)
{
    const UIDRef doc = Doc(1, 1);
    ASSERT_NE(FrameOn(doc, 0, u"text"), kInvalidUID);
    // With set false the command data keeps its initial state, which tests a command run without a
    // target.
    auto prepare = [](const UIDRef& target, bool set) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kPrepareDocumentCmdBoss));
        InterfacePtr<IPrepareDocumentCmdData> data(cmd, IID_IPREPAREDOCUMENTCMDDATA);
        if (!data)
            return kFailure;
        if (set)
            data->Set(target, 0, 1);
        return CmdUtils::ProcessCommand(cmd);
    };
    EXPECT_EQ(prepare(doc, true), kSuccess);
    // A page of the same database is refused, so a valid UID is not enough: the target has to be
    // the document itself.
    EXPECT_NE(prepare(UIDRef(doc.db, host::PageUID(doc, 0)), true), kSuccess);
    EXPECT_NE(prepare(doc, false), kSuccess) << "no document named";
    InterfacePtr<IDocumentUpdate> update(doc.db, doc.uid, IID_IDOCUMENTUPDATE);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->UpdateDocument(), kSuccess);
    // 1289 is the delete-page command now, 595 the update service.
    EXPECT_EQ(kDeletePageCmdBoss.v, 1289u);
    EXPECT_EQ(IID_IDOCUMENTUPDATE.v, 595u);
}

}  // namespace
