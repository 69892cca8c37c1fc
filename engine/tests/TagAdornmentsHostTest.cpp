// The engine's adornments drawn by the host's page renderer, read back from
// the page's PNG by a small python3 reader (zlib only, png_pixels.py): the
// control-frame label above its frame in the screen view only, and the
// data-tag bars with their colours and marks, left out of export passes
// unless drawTagsInAllPasses is set.
#include "tests/support/DataSourceHost.h"

#include <cmath>
#include <cstring>
#include <sstream>

#include "common/ModelInterfaces.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/VXCVIDs.h"
#include "engine/tags/DataTagManager.h"
#include "engine/tags/KeyedBlob.h"
#include "engine/tags/LinkRecords.h"
#include "platform/host/Documents.h"
#include "platform/host/PageRenderer.h"
#include "platform/host/TextComposer.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ITextModel.h"
#include "tests/support/PascalStrings.h"
#include "tests/support/ToolRunner.h"

namespace {

using namespace engine_host_test;
using test_support::SetP;

using EncodeFn = int16 (*)(const dbLinkRec*, Ptr*, int16);
using SetModeFn = int16 (*)(int16, int16);
using AppPrefsFn = appPrefsRec& (*)();
using SetBlobFn = int16 (*)(IDataBase*, UID, uint32, Ptr, int32, int16);

// SetUp selects this definition by the name "Tags", and Link names its only extraction record,
// "Name", so the three must be changed together. Adjacent literals join into one string whose
// lines end in \r.
const std::string kDefinition =
    "\"Tags\" recordDefinition;\r\t\"TARNELLDEF\" signature;\r\t\"Id\" keyField;\r"
    "\t1:\"Id\", 2:\"Name\" fieldName;\r\t0 dataAccessMode;\r\t0 dataType;\r\t44 fieldDelimiter;\r"
    "\t10 recordDelimiter;\r\tFALSE \"\" textQualifier;\r\r"
    "\t\"Name\" extractionRecord;\r\t\t\"Name\" field;\r\r";

// WritePageView draws at this scale and X and Y convert with it, so a sampled point falls on the
// pixel that was drawn for it.
constexpr double kScale = 2;   // pixels per point

// Channels run from 0 to 255. Rgb prints them in the form the pixel answers are compared in.
struct Colour {
    int r, g, b;
};
constexpr Colour kGreen{15, 255, 15};
constexpr Colour kRed{255, 0, 0};
// Plain rounding would give 234 for the last channel (0.918 * 255 = 234.1). Cairo widens to 16
// bits and the high byte is kept: 0.918 * 65536 = 60162, and 60162 / 256 gives 235.
constexpr Colour kBlue{2, 171, 235};   // 0.0088, 0.669, 0.918 as cairo rounds them
constexpr Colour kWhite{255, 255, 255};
constexpr Colour kBlack{0, 0, 0};
constexpr Colour kYellow{254, 254, 0};

// Fixture for drawing tests: ControlFrame and TaggedWord fill a one-page document, Render writes
// the page to a PNG, and Query asks the python reader about pixels that Px and Count name in
// spread coordinates.
class TagAdornmentsHost : public DataSourceHost {
protected:
    void SetUp() override
    {
        EngineHost::SetUp();
        // The error code is global to the process, so one left by an earlier test would still be
        // set here.
        ErrorUtils::PMResetGlobalErrorCode();
        ASSERT_TRUE(StartWithDefinition(kDefinition, "Tags", {"slugtags.so"}));
        ASSERT_EQ(SelectDefinition("Tags"), 0);
        // The mangled names carry the parameter types but not the return type. A changed parameter
        // list makes the lookup miss and the ASSERT below stop the test; a changed return type
        // would go unnoticed, so the aliases above must follow it by hand.
        encode = Engine<EncodeFn>("_Z16EncodeLinkRecordPK9dbLinkRecPPcs");
        setMode = Engine<SetModeFn>("_Z14SetProductModess");
        prefs = Engine<AppPrefsFn>("_Z11GetAppPrefsv");
        setBlob = Engine<SetBlobFn>("_Z15SetPageItemBlobP9IDataBasejjPcis");
        ASSERT_TRUE(encode && setMode && prefs && setBlob);
        ISession* session = GetExecutionContextSession();
        ASSERT_TRUE(session);
        manager.reset(static_cast<IVXCVDataTagManager*>(session->QueryInterface(IID_IVXCVDATATAGMANAGER)));
        ASSERT_TRUE(manager);
        host::NewDocumentOptions options;
        options.pageWidth = 300;
        options.pageHeight = 240;
        ASSERT_EQ(host::NewDocument(&doc, options), kSuccess);
        page = host::PageUID(doc, 0);
        // X and Y subtract this corner, because the image starts at the page's top left while item
        // bounds are in spread coordinates.
        origin = host::ItemBounds(UIDRef(doc.db, page));
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when an ASSERT stopped SetUp, so the pointer may still be
        // null. The product mode is engine state, hence the return to mode 0.
        if (setMode)
            setMode(0, 1);
        // The interface comes from the engine's plug-in, so it is released before the documents
        // close and the host shuts down.
        manager.reset();
        host::CloseAllDocuments();
        EngineHost::TearDown();
    }

    // A one-line frame whose word carries a data tag of the mode.
    UID TaggedWord(const std::u16string& word, PMReal top, const dbLinkRec& link, int16 mode = 0)
    {
        const UID frame = host::CreateTextFrame(doc, page, PMRect(20, top, 280, top + 22), word);
        // The mode is set before the link is encoded and applied, and it agrees with the owner
        // name put in info[0]. It goes back to 0 before returning, so that the pages are drawn in
        // Corvane mode even after a Tarifex word was made.
        setMode(mode, 1);
        Ptr blob = nullptr;
        EXPECT_EQ(encode(&link, &blob, 0), 0);
        tagDataRec info;
        info[0] = PMString(mode == 0 ? "Corvane" : "Tarifex");
        info[1] = PMString("Highlight");
        info[2] = PMString("Green");
        info[3] = PMString("Spare");
        InterfacePtr<ITextModel> model(doc.db, host::StoryOfFrame(UIDRef(doc.db, frame)), IID_ITEXTMODEL);
        EXPECT_EQ(manager->ApplyDataTag(model, info, blob, 0, int32(word.size())), 0);
        setMode(0, 1);
        return frame;
    }
    static dbLinkRec Link(const char* rule = "", const char* style = "", uint8 locked = 0)
    {
        // Value initialisation zeroes the record, so each Pascal string that is not set has length
        // 0.
        dbLinkRec link{};
        SetP(link.key, "1");
        SetP(link.extractionRecord, "Name");
        SetP(link.ruleName, rule);
        SetP(link.styleRecord, style);
        link.locked = locked;
        return link;
    }
    void ControlFrame(const PMRect& bounds, int32 kind)
    {
        const UID frame = host::CreateGraphicFrame(doc, page, bounds);
        // The blob is nothing but the kind's four raw bytes. Note that setBlob answers 1 for
        // success, where encode and ApplyDataTag answer 0.
        Ptr data = NewPtr(sizeof kind);
        std::memcpy(data, &kind, sizeof kind);
        ASSERT_EQ(setBlob(doc.db, frame, kBlobControlFrame, data, int32(sizeof kind), 0), 1);
    }
    // Pixel coordinates of a point in spread coordinates.
    int X(PMReal x) const { return int(std::floor((x - origin.left) * kScale)); }
    // Flooring picks the pixel that contains the point: 60.25 points below the page top is 120.5,
    // so row 120.
    int Y(PMReal y) const { return int(std::floor((y - origin.top) * kScale)); }
    // The middle of the frame's first line and its baseline.
    void LineOf(UID frame, PMReal* middle, PMReal* baseline)
    {
        // The test takes its sample points from the composed line and not from fixed numbers, so
        // font metrics may differ. The results go out through pointers because ASSERT_TRUE needs a
        // function that returns void.
        const host::text::Composition* c =
            host::text::Compose(doc.db, host::StoryOfFrame(UIDRef(doc.db, frame)));
        ASSERT_TRUE(c && !c->lines.empty());
        *middle = c->lines[0].x + c->lines[0].width / 2;
        *baseline = c->lines[0].y;
    }
    std::string Render(int32 flags)
    {
        // The counter gives each pass its own file (page1.png, page2.png and so on), so a failed
        // render cannot be hidden by the image of an earlier pass.
        const std::string path = (root / ("page" + std::to_string(++renders) + ".png")).string();
        std::string why;
        EXPECT_TRUE(host::render::WritePageView(doc.db, page, path, kScale, flags, &why)) << why;
        return path;
    }
    // Answers of png_pixels.py for the queries, one per line.
    std::vector<std::string> Query(const std::string& png, const std::vector<std::string>& queries)
    {
        std::vector<std::string> args = {"python3",
                                         std::string(VDP_SOURCE_DIR) + "/engine/tests/png_pixels.py", png};
        // Each word becomes an argument of its own: "px 40 60" is passed as three.
        for (const std::string& q : queries) {
            std::istringstream words(q);
            for (std::string w; words >> w;)
                args.push_back(w);
        }
        std::string out;
        EXPECT_EQ(test_support::RunTool(args, &out), 0) << out;
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        EXPECT_EQ(lines.size(), queries.size());
        // After a failed run the list is padded with empty strings, so the caller can still index
        // one answer per query.
        lines.resize(queries.size());
        return lines;
    }
    std::string Px(PMReal x, PMReal y) const
    {
        return "px " + std::to_string(X(x)) + " " + std::to_string(Y(y));
    }
    // Used both inside Count queries and as the expected answer to Px, so the format must stay the
    // one png_pixels.py reads and prints.
    static std::string Rgb(const Colour& c)
    {
        return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b);
    }
    std::string Count(PMReal x0, PMReal y0, PMReal x1, PMReal y1, const Colour& c, int tolerance) const
    {
        return "count " + std::to_string(X(x0)) + " " + std::to_string(Y(y0)) + " " + std::to_string(X(x1)) + " " +
               std::to_string(Y(y1)) + " " + Rgb(c) + " " + std::to_string(tolerance);
    }

    UIDRef doc;
    UID page = kInvalidUID;
    PMRect origin;
    int renders = 0;
    InterfacePtr<IVXCVDataTagManager> manager;
    EncodeFn encode = nullptr;
    SetModeFn setMode = nullptr;
    AppPrefsFn prefs = nullptr;
    SetBlobFn setBlob = nullptr;
};

}  // namespace

// Screen pass: the label of kind 1 (" Number of Copies ", yellow on black)
// above its frame's top-left corner, none for kind 7; a bar 1 point below
// each baseline in its colour, the marks at 3.5 and 4.5; no bar for a
// Tarifex tag. Export passes: no label, and bars only with
// drawTagsInAllPasses.
TEST_F(TagAdornmentsHost, LabelsAndBarsInTheScreenViewAndInExportPasses)
{
    // This frame must be created first, because its bounds are looked up below as item 0 of the
    // document.
    ControlFrame(PMRect(20, 60, 120, 100), 1);
    ControlFrame(PMRect(200, 60, 280, 100), 7);
    // The words stand 25 points apart in frames 22 points high, so the samples under one baseline
    // do not land on the next word.
    const UID plain = TaggedWord(u"PLAIN", 110, Link());
    const UID locked = TaggedWord(u"LOCKED", 135, Link("", "", 1));
    const UID marked = TaggedWord(u"MARKED", 160, Link("Rules", "Body"));
    const UID tarifex = TaggedWord(u"OTHER", 185, Link(), 1);
    PMReal mid[4], base[4];
    const UID frames[4] = {plain, locked, marked, tarifex};
    for (int k = 0; k < 4; ++k)
        LineOf(frames[k], &mid[k], &base[k]);
    const PMRect kind1 = host::ItemBounds(UIDRef(doc.db, host::AllPageItems(doc)[0]));

    // The last three columns are expected results. The locked word is red only when colouring by
    // extraction is on; otherwise its bar is green like the others.
    struct Pass {
        const char* title;
        int32 flags;
        uint8 allPasses, byExtraction;
        bool label, bars;
        Colour lockedBar;
    } passes[] = {
        {"screen", 0, 0, 1, true, true, kRed},
        {"screen, not coloured by extraction", 0, 0, 0, true, true, kGreen},
        {"export", kDrawFlagPrintOrExport, 0, 1, false, false, kRed},
        {"export with drawTagsInAllPasses", kDrawFlagPrintOrExport, 1, 1, false, true, kRed},
    };
    for (const Pass& p : passes) {
        SCOPED_TRACE(p.title);
        // GetAppPrefs returns a reference to the engine's own preferences, so these writes take
        // effect in the render that follows and must come before it.
        prefs().SetByte(kPrefsDrawTagsInAllPasses, p.allPasses);
        prefs().SetByte(kPrefsTagColorByExtraction, p.byExtraction);
        const std::string png = Render(p.flags);
        const PMRect& f = kind1;
        const std::vector<std::string> got = Query(
            png, {
                     // The label: black box and yellow text between 20 points
                     // above the frame and its top edge, from its left edge on.
                     Count(f.left, f.top - 20, f.left + 150, f.top, kBlack, 8),
                     Count(f.left, f.top - 20, f.left + 150, f.top, kYellow, 8),
                     Count(f.left - 20, f.top - 30, f.left - 1, f.top, kBlack, 8),   // nothing left of it
                     // Kind 7: nothing above its frame.
                     Count(201, 40, 279, 59, kBlack, 60),
                     Px(mid[0], base[0] + 1),
                     Px(mid[1], base[1] + 1),
                     Px(mid[2], base[2] + 1),
                     Px(mid[2], base[2] + 3.5),
                     Px(mid[2], base[2] + 4.5),
                     Px(mid[0], base[0] + 3.5),   // no marks without a rule or style
                     Px(mid[3], base[3] + 1),
                 });
        // Answers come in the order of the queries. The searched box is 150 by 20 points, or 300
        // by 40 pixels, so 200 black pixels of 12000 are enough to show the label. Without a label
        // the count only has to stay at or below the limit, not be zero.
        EXPECT_EQ(std::stoi(got[0]) > 200, p.label) << got[0];
        EXPECT_EQ(std::stoi(got[1]) > 50, p.label) << got[1];
        EXPECT_EQ(got[2], "0");
        EXPECT_EQ(got[3], "0");
        const std::string white = Rgb(kWhite);
        EXPECT_EQ(got[4], p.bars ? Rgb(kGreen) : white);
        EXPECT_EQ(got[5], p.bars ? Rgb(p.lockedBar) : white);
        EXPECT_EQ(got[6], p.bars ? Rgb(kGreen) : white);
        // The marked word has both a rule and a style, so these two samples prove that both marks
        // are drawn but not which of them stands for which field.
        EXPECT_EQ(got[7], p.bars ? Rgb(kGreen) : white);
        EXPECT_EQ(got[8], p.bars ? Rgb(kBlue) : white);
        EXPECT_EQ(got[9], white);
        EXPECT_EQ(got[10], white) << "a Tarifex tag gets no bar";
    }
}
