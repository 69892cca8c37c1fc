// Layout detection of the main plug-in in the host: data files with stray
// qualifiers opened under a definition that leaves the record end and the
// qualifier to be detected, with the layout check on and every question
// refused, so that any detected difference from the definition stops the
// build; the records read back are those of the file as written.
#include "engine/datasources/DataSources.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/RecordLookup.h"
#include "engine/datasources/tests/DelimiterDetectionStrayCases.h"
#include "engine/shell/AppPrefs.h"
#include "tests/support/EngineHostFixture.h"
#include "tests/support/PascalStrings.h"

namespace {

using namespace engine_host_test;

using FindDefinitionFn = int16 (*)(ConstStringPtr, ddfRec**, int16);
using FindExtractionFn = int16 (*)(ddfRec*, ConstStringPtr, extractionRec**, int16);
using OpenDatabaseFn = int16 (*)(ddfRec*, bool, bool, bool, databaseRec**, int16*, int16*, StringPtr, int16,
                                 const char*);
using ReadFieldFn = int16 (*)(databaseRec*, fieldDataReq*, bool, Ptr*, int32*, int16*, int16);
using RecordCountFn = int16 (*)(databaseRec*, bool, int32*, int16);
using CloseAllFn = int16 (*)(int16);
using AppPrefsFn = appPrefsRec& (*)();

using Rows = std::vector<std::vector<std::string>>;

// "Rows": fields A to D, the qualifier to be detected. Field delimiter and
// record end are set per file.
constexpr const char* kDefinitions =
    "\"Rows\" recordDefinition;\r"
    "\t\"TARNELLDEF\" signature;\r"
    "\t\"A\" keyField;\r"
    "\t1:\"A\", 2:\"B\", 3:\"C\", 4:\"D\" fieldName;\r"
    "\t0 dataAccessMode;\r"
    "\t0 dataType;\r"
    "\t44 fieldDelimiter;\r"
    "\t10 recordDelimiter;\r"
    "\tTRUE \"Auto-Detect\" textQualifier;\r\r"
    "\t\"A\" extractionRecord;\r\t\t\"A\" field;\r\r"
    "\t\"B\" extractionRecord;\r\t\t\"B\" field;\r\r"
    "\t\"C\" extractionRecord;\r\t\t\"C\" field;\r\r"
    "\t\"D\" extractionRecord;\r\t\t\"D\" field;\r\r";

using test_support::SetP;

class DetectionHost : public EngineHost {
protected:
    void SetUp() override
    {
        EngineHost::SetUp();
        WriteFile(DefinitionsFile(), kDefinitions);
        Start();
        ASSERT_EQ(*EngineStatus(), 0);
        auto find = Engine<FindDefinitionFn>("_Z20FindRecordDefinitionPKhPP6ddfRecs");
        findExtraction = Engine<FindExtractionFn>("_Z20FindExtractionRecordP6ddfRecPKhPP13extractionRecs");
        open = Engine<OpenDatabaseFn>("_Z12OpenDatabaseP6ddfRecbbbPP11databaseRecPsS4_PhsPKc");
        readField = Engine<ReadFieldFn>("_Z19ReadRecordFieldDataP11databaseRecP12fieldDataReqbPPcPiPss");
        recordCount = Engine<RecordCountFn>("_Z14GetRecordCountP11databaseRecbPis");
        closeAll = Engine<CloseAllFn>("_Z17CloseAllDatabasess");
        auto prefs = Engine<AppPrefsFn>("_Z11GetAppPrefsv");
        ASSERT_TRUE(find && findExtraction && open && readField && recordCount && closeAll && prefs);
        Str255 name;
        SetP(name, "Rows");
        ASSERT_EQ(find(name, &definition, 0), 0);
        ASSERT_NE(definition, nullptr);
        prefs().SetByte(kPrefsCheckDataLayout, 1);
        AlertLog::SetQuestionAnswer(2);   // every question refused
    }

    // A new index over the data file, built with the questions asked.
    databaseRec* OpenNew(const fs::path& data, int16* outcome)
    {
        closeAll(0);
        definition->databasePath[0] = 0;
        databaseRec* database = nullptr;
        int16 encoding = 0;
        Str255 summary = {0};
        *outcome = -99;
        EXPECT_EQ(open(definition, false, true, false, &database, outcome, &encoding, summary, 0, data.c_str()), 0);
        return *outcome < 0 ? nullptr : database;
    }

    Rows ReadAll(databaseRec* database)
    {
        Rows rows;
        int32 count = 0;
        EXPECT_EQ(recordCount(database, false, &count, 0), 0);
        for (int32 r = 0; r < count; ++r) {
            std::vector<std::string> row;
            for (const char* field : {"A", "B", "C", "D"})
                row.push_back(Field(database, r, field));
            rows.push_back(row);
        }
        return rows;
    }

    std::string Field(databaseRec* database, int32 record, const char* fieldName)
    {
        Str255 name;
        SetP(name, fieldName);
        extractionRec* extraction = nullptr;
        findExtraction(definition, name, &extraction, 0);
        Str255 key = {0};
        fieldDataReq request{};
        request.recordNumber = record;
        request.key = key;
        request.extraction = extraction;
        Ptr block = nullptr;
        int32 length = 0;
        int16 fetchStatus = 0;
        EXPECT_EQ(readField(database, &request, false, &block, &length, &fetchStatus, 0), 0);
        std::string text = block ? std::string(block, size_t(length)) : std::string();
        if (block)
            DisposePtr(block);
        return fetchStatus == 0 ? text : std::string();
    }

    FindExtractionFn findExtraction = nullptr;
    OpenDatabaseFn open = nullptr;
    ReadFieldFn readField = nullptr;
    RecordCountFn recordCount = nullptr;
    CloseAllFn closeAll = nullptr;
    ddfRec* definition = nullptr;
};

TEST_F(DetectionHost, StrayQualifiersMoveNoRecordEndDelimiterOrField)
{
    int n = 0;
    for (const auto& c : detection_cases::StrayQualifierCases()) {
        SCOPED_TRACE(c.name);
        const fs::path data = root / "data" / ("stray" + std::to_string(n++) + ".txt");
        WriteFile(data, c.data);
        definition->fieldDelimiter = c.fieldKind;
        definition->recordDelimiter = kRecordDelimiterDetect;
        AlertLog::Clear();
        int16 outcome = 0;
        databaseRec* database = OpenNew(data, &outcome);
        for (const AlertRecord& a : AlertLog::Records())
            EXPECT_NE(a.kind, AlertKind::Question) << a.text;
        ASSERT_NE(database, nullptr);
        // A final record end is followed by one empty record.
        Rows expected = c.records;
        const std::string end = c.recordKind == kRecordDelimiterCR     ? "\r"
                                : c.recordKind == kRecordDelimiterCRLF ? "\r\n"
                                                                       : "\n";
        if (c.data.size() >= end.size() && c.data.compare(c.data.size() - end.size(), end.size(), end) == 0)
            expected.emplace_back(4, std::string());
        EXPECT_EQ(ReadAll(database), expected);
    }
}

// The check is live: a definition whose delimiter the file does not use is
// asked about, and the refusal leaves no index.
TEST_F(DetectionHost, LayoutCheckAsksAboutAnotherDelimiter)
{
    const auto& c = detection_cases::StrayQualifierCases()[0];
    const fs::path data = root / "data" / "comma.txt";
    WriteFile(data, c.data);
    definition->fieldDelimiter = kFieldDelimiterSemicolon;
    definition->recordDelimiter = kRecordDelimiterDetect;
    AlertLog::Clear();
    int16 outcome = 0;
    EXPECT_EQ(OpenNew(data, &outcome), nullptr);
    EXPECT_EQ(outcome, kLayoutAnswerRefused);
    ASSERT_EQ(AlertsOf(AlertKind::Question), 1u);
    for (const AlertRecord& a : AlertLog::Records()) {
        if (a.kind == AlertKind::Question) {
            EXPECT_NE(a.text.find("(Comma)"), std::string::npos) << a.text;
        }
    }
}

}  // namespace
