// The engine's bar-code links with the real plug-in: a template whose frames
// link a Code 128 and an EAN-13 code, set in the bar-code fonts, is built and
// merged with three records; the exported pages decode to each record's
// values, and a record whose data the symbology refuses gets the error text
// in its frame and an alert that names the type (request 1106).
#include <cstring>
#include <regex>
#include <string>

#include "engine/run/MergeJobState.h"
#include "engine/run/RecordSequence.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/tags/LinkRecords.h"
#include "platform/host/Documents.h"
#include "platform/host/HostCommands.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IFontMgr.h"
#include "platform/sdk/ITextAttributes.h"
#include "tests/support/BuildSessionHost.h"
#include "tests/support/PascalStrings.h"
#include "tests/support/HostExport.h"
#include "tests/support/ToolRunner.h"

namespace {

using namespace engine_host_test;
using test_support::SetP;

const std::string kDefinitions =
    "\"Goods\" recordDefinition;\r"
    "\t\"TARNELLDEF\" signature;\r"
    "\t\"Id\" keyField;\r"
    "\t1:\"Id\", 2:\"Item\", 3:\"Ean\" fieldName;\r"
    "\t0 dataAccessMode;\r\t1 dataType;\r\t44 fieldDelimiter;\r\t10 recordDelimiter;\r"
    "\tFALSE \"\" textQualifier;\r\r"
    "\t\"_ZPX_BARCODE_CODE128_\" extractionRecord;\r\t\t\"Item\" field;\r\r"
    "\t\"_ZPX_BARCODE_EAN13_\" extractionRecord;\r\t\t\"Ean\" field;\r\r";

struct Row {
    const char* item;
    const char* ean;
    const char* eanDecoded;
};
const Row kRows[] = {
    {"ITEM-0001", "590123412345", "5901234123457"},
    {"Widget 42", "400638133393", "4006381333931"},
    {"1234567890", "490123456789", "4901234567894"},
};

class BarCodeMergeHost : public BuildSessionHost {
protected:
    void SetUp() override
    {
        BuildSessionHost::SetUp();
        std::string rows = "Id,Item,Ean\n";
        for (int32 k = 0; k < 3; ++k)
            rows += std::to_string(101 + k) + "," + kRows[k].item + "," + kRows[k].ean + "\n";
        rows += "104,Refused,ABC\n";
        StartBuildSession(kDefinitions, "Goods", rows, {"slugtags.so", "symbol1d.so"}, 5);
    }

    // A frame holding one linked character in a bar-code font.
    UID LinkedFrame(UID page, const PMRect& bounds, const char* extraction, const char* font, double size)
    {
        const UID frame = host::CreateTextFrame(doc, page, bounds, u"x");
        dbLinkRec link;
        std::memset(&link, 0, sizeof link);
        SetP(link.extractionRecord, extraction);
        SetP(link.key, "1");
        EXPECT_EQ(setFrameLink(doc.db, frame, &link), 0);
        InterfacePtr<IDocFontMgr> fonts(doc, IID_IDOCFONTMGR);
        EXPECT_EQ(fonts->AddFontFamily(PMString(font)), kSuccess);
        InterfacePtr<ITextAttrUID> family(CreateObject2<ITextAttrUID>(kTextAttrFontFamilyBoss, IID_ITEXTATTRUID));
        family->SetUIDData(fonts->GetFontFamilyUID(PMString(font)));
        InterfacePtr<ITextAttrRealNumber> points(
            CreateObject2<ITextAttrRealNumber>(kTextAttrPointSizeBoss, IID_ITEXTATTRREALNUMBER));
        points->SetRealNumber(size);
        AttributeBossList list;
        list.ApplyAttribute(family);
        list.ApplyAttribute(points);
        EXPECT_EQ(host::cmds::ApplyTextAttributes(UIDRef(doc.db, host::StoryOfFrame(UIDRef(doc.db, frame))), 0, 2, list),
                  kSuccess);
        return frame;
    }

    // The text of the code of a format that ZXingReader finds in a band of
    // a page (points from the top); one code per picture.
    std::string Decoded(const std::string& pdf, int32 page, int32 top, int32 bottom, const char* format)
    {
        const std::string n = std::to_string(page);
        const std::string png = (root / ("page" + n + format)).string();
        const auto px = [](int32 pt) { return std::to_string(pt * 300 / 72); };
        EXPECT_EQ(test_support::RunToolCollecting({"pdftoppm", "-r", "300", "-gray", "-png", "-singlefile", "-f", n,
                                                   "-l", n, "-x", "0", "-y", px(top), "-W", px(612), "-H",
                                                   px(bottom - top), pdf, png})
                      .exitCode,
                  0);
        const test_support::ToolRun read =
            test_support::RunToolCollecting({"ZXingReader", "-format", format, png + ".png"});
        std::smatch m;
        return std::regex_search(read.out, m, std::regex("Text: +\"(.*)\"")) ? m[1].str() : read.out + read.err;
    }

};

TEST_F(BarCodeMergeHost, MergedBarCodeLinksDecodeToEachRecordsValuesAndARefusalNamesItsType)
{
    ASSERT_TRUE(test_support::HaveTool("ZXingReader") && test_support::HaveTool("pdftoppm"));
    ASSERT_EQ(host::NewDocument(&doc), kSuccess);
    const UID page = host::PageUID(doc, 0);
    LinkedFrame(page, PMRect(36, 36, 580, 80), "_ZPX_BARCODE_CODE128_", "ZPX Bar Space", 24);
    LinkedFrame(page, PMRect(36, 200, 580, 260), "_ZPX_BARCODE_EAN13_", "ZPX EAN UPC", 36);
    BuildPageSets(4);
    AlertLog::Clear();
    int16 cancel = 0;
    merge(doc.db, doc.uid, 0, true, false, &cancel, 0);

    const std::string pdf = (root / "merged.pdf").string();
    ASSERT_EQ(test_support::ExportDocumentPDF(doc, pdf), kSuccess);
    for (int32 k = 0; k < 3; ++k) {
        SCOPED_TRACE(kRows[k].item);
        EXPECT_EQ(Decoded(pdf, k + 1, 20, 100, "Code128"), kRows[k].item);
        EXPECT_EQ(Decoded(pdf, k + 1, 180, 280, "EAN-13"), kRows[k].eanDecoded);
    }

    // The fourth record's EAN-13 data is refused: its frame shows the error.
    const std::vector<UID> items = host::ItemsOnPage(doc, host::PageUID(doc, 3));
    bool shown = false;
    for (UID item : items)
        shown = shown || host::FrameText(UIDRef(doc.db, item)) == u"** Barcode Data Error **";
    EXPECT_TRUE(shown);
    bool named = false;
    for (const AlertRecord& a : AlertLog::Records())
        named = named || (a.text.find("(EAN-13)") != std::string::npos &&
                          a.text.find("The data may hold digits only.") != std::string::npos);
    EXPECT_TRUE(named) << "the alert names the type and gives the hint";
}

}  // namespace
