// Layout detection of the main plug-in in the host: data files with stray
// qualifiers opened under a definition that leaves the record end and the
// qualifier to be detected, with the layout check on and every question
// refused, so that any detected difference from the definition stops the
// build; the records read back are those of the file as written.
#include "engine/datasources/tests/DelimiterDetectionStrayCases.h"
#include "engine/shell/AppPrefs.h"
#include "tests/support/DataSourceHost.h"

namespace {

using namespace engine_host_test;

using AppPrefsFn = appPrefsRec& (*)();

class DetectionHost : public DataSourceHost {
protected:
    void SetUp() override
    {
        EngineHost::SetUp();
        // "Rows" with the qualifier to be detected; field delimiter and
        // record end are set per file.
        definition = StartWithDefinition(RowsDefinitions("\tTRUE \"Auto-Detect\" textQualifier;\r"), "Rows");
        ASSERT_NE(definition, nullptr);
        closeAll = Engine<calls::CloseAllDatabases>();
        auto prefs = Engine<AppPrefsFn>("_Z11GetAppPrefsv");
        ASSERT_TRUE(closeAll && prefs);
        prefs().SetByte(kPrefsCheckDataLayout, 1);
        AlertLog::SetQuestionAnswer(2);   // every question refused
    }

    // A new index over the data file, built with the questions asked.
    databaseRec* OpenNew(const fs::path& data, int16* outcome)
    {
        closeAll(0);
        definition->databasePath[0] = 0;
        const OpenedSource o = OpenSource(definition, true, data);
        EXPECT_EQ(o.status, 0);
        *outcome = o.outcome;
        return *outcome < 0 ? nullptr : o.database;
    }

    Rows ReadAll(databaseRec* database)
    {
        return ReadRows(database, [&](int32 record, const char* field) {
            const FieldRead read = ReadField(database, FindExtraction(definition, field), record);
            EXPECT_EQ(read.status, 0);
            return read.fetchStatus == 0 ? read.text : std::string();
        });
    }

    calls::CloseAllDatabases::Fn closeAll = nullptr;
    ddfRec* definition = nullptr;
};

TEST_F(DetectionHost, StrayQualifiersMoveNoRecordEndDelimiterOrField)
{
    int n = 0;
    for (const auto& c : detection_cases::StrayQualifierCases()) {
        SCOPED_TRACE(c.name);
        const fs::path data = WriteDataFile("stray" + std::to_string(n++) + ".txt", c.data);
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
    const fs::path data = WriteDataFile("comma.txt", c.data);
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
