// The line-length tests' search in the host: every extraction record's
// narrowest or widest record, measured in Helvetica 9 pt through the host's
// font manager (fontconfig's metric-compatible face). "WWW" is wider than
// "iii" of the same length; equal widths keep the first record; a field
// empty in every record keeps the range's first record.
#include <string>
#include <vector>

#include "engine/run/LineLengthTests.h"
#include "tests/support/DataSourceHost.h"
#include "tests/support/PascalStrings.h"

using namespace engine_host_test;

namespace {

// B: the widths differ; C: all equal; D: empty everywhere.
const std::string kData = "A,B,C,D\nr1,iii,Same,\nr2,WWW,Same,\nr3,ii,Same,\n";

using SearchFn = int16 (*)(ddfRec*, databaseRec*, int32, int32, int32, int16, uint16*, int16);
using FindFn = int32 (*)(ConstStr255Param);
using ClearFn = void (*)();

class LineTestsHost : public DataSourceHost {};

TEST_F(LineTestsHost, EachExtractionRecordGetsItsNarrowestOrWidestRecord)
{
    const fs::path data = WriteDataFile("rows.csv", kData);
    ddfRec* definition = StartWithDefinition(RowsDefinitions(), "Rows", {"slugtags.so"});
    ASSERT_NE(definition, nullptr);
    const OpenedSource opened = OpenSource(definition, false, data);
    ASSERT_EQ(opened.status, 0);
    auto search = Engine<SearchFn>("_Z19FindLineTestRecordsP6ddfRecP11databaseReciiisPts");
    auto find = Engine<FindFn>("_Z18FindLineTestRecordPKh");
    auto clear = Engine<ClearFn>("_Z18ClearLineTestTablev");
    ASSERT_TRUE(search && find && clear);

    // The records by their text, as the engine reads them.
    int32 www = -1, ii = -1, first = -1;
    for (int32 r = 0; r < 4; ++r) {
        const std::string b = ReadField(opened.database, FindExtraction(definition, "B"), r).text;
        if (b == "iii" && first < 0)
            first = r;
        if (b == "WWW")
            www = r;
        if (b == "ii")
            ii = r;
    }
    ASSERT_GE(first, 0);
    ASSERT_GE(www, 0);
    ASSERT_GE(ii, 0);

    const struct {
        int16 longest;
        int32 b;
    } cases[] = {{1, www}, {0, ii}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.longest);
        clear();
        uint16 stopped = 9;
        ASSERT_EQ(search(definition, opened.database, opened.encoding, first, 3, c.longest, &stopped, 0), 0);
        EXPECT_EQ(stopped, 0);
        EXPECT_EQ(find(test_support::P("B")), c.b);
        EXPECT_EQ(find(test_support::P("C")), first) << "equal widths keep the first record";
        EXPECT_EQ(find(test_support::P("D")), first) << "an empty field keeps the range's first record";
        EXPECT_EQ(find(test_support::P("b")), -1) << "names match with case";
    }
    clear();
}

}  // namespace
