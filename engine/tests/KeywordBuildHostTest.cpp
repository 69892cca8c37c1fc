// Keyword and postal bar-code links through a whole document build in the
// host: a one-page template whose frames link the page number, the record
// number, the consecutive number, a POSTNET and an Intelligent Mail code and
// a field is built into three page sets and merged with three records; the
// saved output document, read by python3's json module, holds each page
// set's values.
#include <cstring>
#include <string>
#include <vector>

#include "engine/run/BarcodeLinks.h"
#include "engine/run/MergeJobState.h"
#include "engine/run/RecordSequence.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/tags/LinkRecords.h"
#include "platform/host/Documents.h"
#include "platform/sdk/IDataBase.h"
#include "tests/plugins/BusStubs.h"
#include "tests/support/BuildSessionHost.h"
#include "tests/support/PascalStrings.h"
#include "tests/support/ToolRunner.h"

namespace {

using namespace engine_host_test;
using test_support::SetP;

const std::string kDefinitions =
    "\"Mail\" recordDefinition;\r"
    "\t\"TARNELLDEF\" signature;\r"
    "\t\"Id\" keyField;\r"
    "\t1:\"Id\", 2:\"Name\", 3:\"Zip\", 4:\"Track\" fieldName;\r"
    "\t0 dataAccessMode;\r\t1 dataType;\r\t44 fieldDelimiter;\r\t10 recordDelimiter;\r"
    "\tFALSE \"\" textQualifier;\r\r"
    "\t\"Name\" extractionRecord;\r\t\t\"Name\" field;\r\r"
    "\t\"_PageNumber\" extractionRecord;\r\t\t\"Name\" field;\r\r"
    "\t\"_RecordNumber\" extractionRecord;\r\t\t\"Name\" field;\r\r"
    "\t\"_ConsecutiveNumber\" extractionRecord;\r\t\t\"Name\" field;\r\r"
    "\t\"_BARCODE_POSTNET\" extractionRecord;\r\t\t\"Zip\" field;\r\r"
    "\t\"_BARCODE_USPSIM\" extractionRecord;\r\t\t\"Track\" field;\r\r";

// Tracking code 01234567094987654321 with the routing codes of the
// published examples, and their letters.
const char* const kTracks[] = {"01234567094987654321", "0123456709498765432101234",
                               "01234567094987654321012345678"};
const char* const kLetters[] = {
    "ATTFATTDTTADTAATTDTDTATTDAFDDFADFDFTFFFFFTATFAAAATDFFTDAADFTFDTDT",
    "DTTAFADDTTFTDTFTFDTDDADADAFADFATDDFTAAAFDTTADFAAATDFDTDFADDDTDFFT",
    "ADFTTAFDTTTTFATTADTAAATFTFTATDAAAFDDADATATDTDTTDFDTDATADADTDFFTFA",
};
const char* const kZips[] = {"12345-6789", "00000", "12345678901"};
const char* const kPostnet[] = {"/1234567895/", "/000000/", "/123456789014/"};

// Each story's text of a saved document in the order the stories were made.
constexpr const char* kStoryTexts = R"(import json,sys
doc=json.load(open(sys.argv[1],encoding='utf-8'))
for o in sorted(doc['objects'],key=lambda o:o['uid']):
    for i in o['interfaces']:
        if 'textModel' in i: print(i['textModel']['text'])
)";

class KeywordBuildHost : public BuildSessionHost {
protected:
    void SetUp() override
    {
        BuildSessionHost::SetUp();
        std::string rows = "Id,Name,Zip,Track\n";
        const std::vector<std::string> tracks = Tracks();
        for (size_t k = 0; k < tracks.size(); ++k)
            rows += std::to_string(101 + k) + ",Name " + std::to_string(k + 1) + "," + kZips[k % 3] + "," +
                    tracks[k] + "\n";
        StartBuildSession(kDefinitions, "Mail", rows, {"slugtags.so", "busstubs.so"}, int32(tracks.size()) + 1);
    }
    virtual std::vector<std::string> Tracks() const { return {kTracks[0], kTracks[1], kTracks[2]}; }

    // A one-page template whose frames link `links`, built into `sets` page
    // sets and merged; each story's text of the saved output, in order.
    std::string BuildAndMerge(const std::vector<const char*>& links, int32 sets)
    {
        EXPECT_EQ(host::NewDocument(&doc), kSuccess);
        const UID page = host::PageUID(doc, 0);
        int32 top = 36;
        for (const char* extraction : links) {
            const UID frame = host::CreateTextFrame(doc, page, PMRect(36, top, 560, top + 30), u"x");
            dbLinkRec link;
            std::memset(&link, 0, sizeof link);
            SetP(link.extractionRecord, extraction);
            SetP(link.key, "1");
            EXPECT_EQ(setFrameLink(doc.db, frame, &link), 0);
            top += 40;
        }
        BuildPageSets(sets);
        int16 cancel = 0;
        EXPECT_EQ(merge(doc.db, doc.uid, 0, true, false, &cancel, 0), 0);

        const fs::path saved = folder / "merged.vdoc";
        EXPECT_EQ(host::SaveDocumentAs(doc, IDFile(saved.string())), kSuccess);
        std::string out;
        EXPECT_TRUE(test_support::HaveTool("python3"));
        EXPECT_EQ(test_support::RunTool({"python3", "-c", kStoryTexts, saved.string()}, &out), 0);
        return out;
    }
};

TEST_F(KeywordBuildHost, EachPageSetMergesItsRecordsKeywordAndBarCodeValues)
{
    const std::string out = BuildAndMerge(
        {"_PageNumber", "_RecordNumber", "_ConsecutiveNumber", "_BARCODE_POSTNET", "_BARCODE_USPSIM", "Name"}, 3);
    std::string want;
    for (int32 set = 0; set < 3; ++set) {
        const std::string n = std::to_string(set + 1);
        want += n + "\n" + n + "\n" + n + "\n" + kPostnet[set] + "\n" + kLetters[set] + "\nName " + n + "\n";
    }
    EXPECT_EQ(out, want);
}

// UTF-8 data: a character that does not fit a byte in front of the digits
// refuses the code, as the linear bar-code plug-in does; the digits left
// after it are never drawn as if they were the whole code.
class KeywordBuildHostUTF8 : public KeywordBuildHost {
protected:
    std::vector<std::string> Tracks() const override
    {
        return {std::string("\u20AC") + kTracks[0], std::string("\xEF\xBB\xBF") + kTracks[0],
                std::string("\U0001F600") + kTracks[0], kTracks[0]};
    }
};

TEST_F(KeywordBuildHostUTF8, ACharacterBeyondOneByteRefusesTheIntelligentMailCode)
{
    const std::string out = BuildAndMerge({"_BARCODE_USPSIM"}, 4);
    const std::string error = std::string(kBarcodeDataErrorText) + "\n";
    EXPECT_EQ(out, error + error + error + kLetters[0] + "\n");
}
}  // namespace
