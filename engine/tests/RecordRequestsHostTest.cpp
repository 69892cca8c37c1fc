// The data-file and record requests over the module bus, as a script sends
// them: a data file opened for the session answers its record count (503,
// 559, 1209), one record's field text by number (1208, 1238) or by key with
// the asset it names (1242), and a field's
// values over the records whose key matches (1254, 1258).
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/ModuleBus.h"
#include "engine/fetch/LinkDataFetch.h"
#include "platform/host/Documents.h"
#include "platform/host/HostCommands.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/K2Vector.h"
#include "tests/plugins/BusStubs.h"
#include "tests/support/DataSourceHost.h"
#include "tests/support/PascalStrings.h"
#include "tests/support/ScriptRequests.h"

namespace {

using namespace engine_host_test;
using test_support::P;

using test_support::SendAsScripting;

using Values = K2Vector<std::pair<PMString, int32>>;

class RecordRequestsHost : public DataSourceHost {
protected:
    void SetUp() override
    {
        DataSourceHost::SetUp();
        data = WriteDataFile("rows.csv", "r01,x,c,d\nr02,y,c,d\nr03,x,c,d\nr04,y,c,d\nr05,z,c,d\n");
        const std::string keywords = "\t\"_PageNumber\" extractionRecord;\r\t\t\"A\" field;\r\r"
                                     "\t\"_PageName\" extractionRecord;\r\t\t\"A\" field;\r\r";
        ASSERT_NE(StartWithDefinition(RowsDefinitions() + keywords, "Rows"), nullptr);
        ASSERT_EQ(SelectDefinition("Rows"), 0);
    }

    // A request with the arguments; the reply's result, or the status when
    // it was not taken.
    int32 Send(int32 code, std::vector<const void*> args, ModuleRequest* out = nullptr)
    {
        ModuleRequest request(code);
        for (size_t k = 0; k < args.size(); ++k)
            request.SetArg(int32(k), args[k]);
        request.Send(&SendAsScripting, code == 559 || code == 1238 || code == 1242 || code == 1254 ? kTarifexModuleCode
                                                                                    : kCorvaneModuleCode);
        if (out)
            std::memcpy(&out->Reply(), &request.Reply(), sizeof(ModuleReply));
        return request.Status() != 0 ? request.Status() : request.Reply().result;
    }

    fs::path data;
};

}  // namespace

TEST_F(RecordRequestsHost, AnOpenedDataFileAnswersItsRecordCount)
{
    for (const int32 code : {559, 1209}) {
        SCOPED_TRACE(code);
        int32 count = -1;
        EXPECT_EQ(Send(code, {data.c_str(), &count}), 0);
        EXPECT_EQ(count, 5);
    }
    ModuleRequest direct(503);
    std::strcpy(reinterpret_cast<char*>(direct.Reply().Bytes(56)), data.c_str());
    direct.Send(&SendAsScripting, kCorvaneModuleCode);
    EXPECT_EQ(direct.Status(), 0);
    EXPECT_EQ(direct.Reply().result, 0);
    EXPECT_EQ(direct.Reply().Get<int32>(344), 5);

    // A file that is not there: refused, the count not written.
    const std::string missing = (root / "none.csv").string();
    int32 count = -1;
    EXPECT_NE(Send(1209, {missing.c_str(), &count}), 0);
    EXPECT_EQ(count, -1);

    // A path past the 1,023 bytes a path may have is refused, even when its
    // first 1,023 bytes name a data file.
    fs::path deep = root;
    while (deep.string().size() < 1023 - 100)
        deep /= std::string(60, 'd');
    const size_t rest = 1023 - deep.string().size() - 1;
    const fs::path fits = deep / (std::string(rest - 4, 'f') + ".csv");
    ASSERT_EQ(fits.string().size(), 1023u);
    fs::create_directories(deep);
    fs::copy_file(data, fits);
    const std::string over = fits.string() + "x";
    for (const int32 code : {559, 1209}) {
        SCOPED_TRACE(code);
        count = -1;
        EXPECT_EQ(Send(code, {fits.c_str(), &count}), 0);
        EXPECT_EQ(count, 5);
        count = -1;
        EXPECT_EQ(Send(code, {over.c_str(), &count}), -6017);
        EXPECT_EQ(count, -1);
    }
}

// A data file rewritten in place and opened again is read afresh, also when
// the rewrite keeps the file's time to the second (a length changed) or its
// length (a time changed within the second).
TEST_F(RecordRequestsHost, ADataFileRewrittenInPlaceIsReadAgain)
{
    using namespace std::chrono_literals;
    const std::string rows = "r01,x,c,d\nr02,y,c,d\nr03,x,c,d\nr04,y,c,d\nr05,z,c,d\n";
    struct Case {
        const char* what;
        std::string bytes;
        fs::file_time_type::duration later;   // the new file's time past the old one's
        int32 count;
        const char* second;   // record 2's field B
    } cases[] = {
        {"another length, the same time", "r01,x,c,d\nr02,longer,c,d\n", 0ns, 2, "longer"},
        {"the same length, later in the same second", "r01,x,c,d\nr02,q,c,d\nr03,x,c,d\nr04,y,c,d\nr05,z,c,d\n",
         300ms, 5, "q"},
        {"the same length, a later second", "r01,x,c,d\nr02,w,c,d\nr03,x,c,d\nr04,y,c,d\nr05,z,c,d\n", 2s, 5, "w"},
    };
    const auto secondB = [this](int32 record) {
        Ptr text = nullptr;
        int32 length = 0;
        char* asset = nullptr;
        const uint8 locate = 0;
        const int32 result = Send(1208, {&record, P("B"), P(""), &locate, &text, &length, &asset, nullptr});
        const std::string got = text ? std::string(text, size_t(length)) : std::string();
        if (text)
            DisposePtr(text);
        return result == 0 ? got : "status " + std::to_string(result);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old file at a time 100 ms into a second.
        WriteFile(data, rows);
        const auto now = fs::last_write_time(data).time_since_epoch();
        const fs::file_time_type old(std::chrono::duration_cast<std::chrono::seconds>(now) + 100ms);
        fs::last_write_time(data, old);
        int32 count = 0;
        ASSERT_EQ(Send(1209, {data.c_str(), &count}), 0);
        ASSERT_EQ(count, 5);
        ASSERT_EQ(secondB(2), "y");

        // Rewritten in place: the same file, truncated.
        {
            std::ofstream out(data, std::ios::binary | std::ios::trunc);
            out << c.bytes;
        }
        fs::last_write_time(data, old + c.later);
        count = 0;
        EXPECT_EQ(Send(1209, {data.c_str(), &count}), 0);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(secondB(2), c.second);
    }
}

TEST_F(RecordRequestsHost, ARecordsFieldByNumberAndPastTheCount)
{
    int32 count = 0;
    ASSERT_EQ(Send(1209, {data.c_str(), &count}), 0);
    struct Case {
        int32 code;
        int32 record;
        const char* field;
        int32 result;
        const char* text;
    } cases[] = {
        {1208, 3, "A", 0, "r03"}, {1238, 5, "B", 0, "z"},   {1208, 6, "A", -6042, ""},
        {1208, 0, "A", -6042, ""}, {1208, 1, "Nope", -6006, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " record " << c.record << " " << c.field);
        Ptr text = reinterpret_cast<Ptr>(1);
        int32 length = -1;
        char* asset = reinterpret_cast<char*>(1);
        const uint8 locate = 0;
        EXPECT_EQ(Send(c.code, {&c.record, P(c.field), P(""), &locate, &text, &length, &asset, nullptr}),
                  c.result);
        EXPECT_EQ(text ? std::string(text, size_t(length)) : std::string(), c.text);
        EXPECT_EQ(asset, nullptr);
        if (text)
            DisposePtr(text);
    }
}

// A rule's script that asks for a link's data while the rules plug-in
// evaluates a page (the engine then remembers that page) gets the page's
// values: the page keywords answer the page the rules act on.
TEST_F(RecordRequestsHost, PageKeywordsAnswerThePageTheRulesActOn)
{
    int32 count = 0;
    ASSERT_EQ(Send(1209, {data.c_str(), &count}), 0);
    UIDRef doc;
    ASSERT_EQ(host::NewDocument(&doc), kSuccess);
    for (int k = 0; k < 2; ++k) {
        UID added = kInvalidUID;
        ASSERT_EQ(host::cmds::NewPage(doc.db, &added), kSuccess);
    }
    auto setTarget = Engine<void (*)(int32, IDataBase*, UID)>("_Z13SetTargetPageiP9IDataBasej");
    auto clearTarget = Engine<void (*)()>("_Z15ClearTargetPagev");
    ASSERT_TRUE(setTarget && clearTarget);
    for (const int32 page : {2, 3}) {
        setTarget(page, doc.db, doc.uid);
        const std::string name = host::PageName(doc, host::PageUID(doc, page - 1)).GetUTF8String();
        for (const int32 code : {1208, 1238})
            for (const auto& [field, want] : {std::pair{"_PageNumber", std::to_string(page)}, {"_PageName", name}}) {
                SCOPED_TRACE(testing::Message() << code << " " << field << " page " << page);
                const int32 record = 2;
                Ptr text = nullptr;
                int32 length = 0;
                char* asset = nullptr;
                const uint8 locate = 0;
                EXPECT_EQ(Send(code, {&record, P(field), P(""), &locate, &text, &length, &asset, nullptr}), 0);
                EXPECT_EQ(text ? std::string(text, size_t(length)) : std::string(), want);
                if (text)
                    DisposePtr(text);
            }
    }
    clearTarget();
    host::CloseDocument(doc);
}

// 1234: the records of a range, each fetched through the link queries, up to
// the first whose fetch misses: -6029 for a link the definition does not
// know, -6028 for a record past the data; the records scanned come back with
// their texts, the miss last.
TEST_F(RecordRequestsHost, ARangeIsScannedUpToItsFirstMissingLink)
{
    int32 count = 0;
    ASSERT_EQ(Send(1209, {data.c_str(), &count}), 0);
    using Lists = std::vector<std::vector<recordLinkItem>>;
    const Lists fields = {{{PMString("A"), PMString()}, {PMString("B"), PMString()}}};
    const Lists unknown = {{{PMString("A"), PMString()}, {PMString("Nope"), PMString()}}};
    struct Case {
        const char* what;
        const Lists* lists;
        int32 first, end;
        int32 result;
        std::vector<std::string> texts;
    } cases[] = {
        {"every record found", &fields, 1, 4, 0, {"r02y", "r03x", "r04y"}},
        // After the last record the empty line has no data and the scan goes on.
        {"past the data", &fields, 3, 9, -6028, {"r04y", "r05z", "<no data><no data>", "<no match>"}},
        {"an unknown extraction record", &unknown, 0, 5, -6029, {"r01<bad tag>"}},
        {"an empty range", &fields, 2, 2, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<recordLinkText> scanned;
        EXPECT_EQ(Send(1234, {c.lists, &c.first, &c.end, &scanned}), c.result);
        std::vector<std::string> texts;
        for (const recordLinkText& r : scanned)
            texts.push_back(r.text);
        EXPECT_EQ(texts, c.texts);
        if (!scanned.empty())
            EXPECT_EQ(scanned.front().recordNumber, c.first);
    }
    // Without queries or a range nothing is scanned.
    const int32 first = 0, end = 5;
    EXPECT_EQ(Send(1234, {nullptr, &first, &end}), 0);
    EXPECT_EQ(Send(1234, {&fields, &first, nullptr}), 0);
}

TEST_F(RecordRequestsHost, FieldValuesOfTheRecordsWhoseKeyMatches)
{
    int32 count = 0;
    ASSERT_EQ(Send(1209, {data.c_str(), &count}), 0);
    struct Case {
        const char* what;
        int32 code;
        const char* key;
        const char* search;
        uint8 skipFirst, unique;
        std::vector<std::pair<std::string, int32>> expected;
        int32 result;
    } cases[] = {
        {"every record, unique values with their first record", 1258, "A", "", 0, 1,
         {{"x", 1}, {"y", 2}, {"z", 5}}, 0},
        {"unique values in the price product's mode", 1254, "A", "", 0, 1, {{"x", 1}, {"y", 2}, {"z", 5}}, 0},
        {"every record, all values", 1254, "A", "", 0, 0, {{"x", 1}, {"y", 2}, {"x", 3}, {"y", 4}, {"z", 5}}, 0},
        {"the key matching", 1258, "A", "r04", 0, 0, {{"y", 4}}, 0},
        {"the first record skipped", 1258, "A", "", 1, 1, {{"y", 1}, {"x", 2}, {"z", 4}}, 0},
        {"no key name", 1258, "", "", 0, 0, {}, -6072},
        {"an unknown key", 1258, "Nope", "", 0, 0, {}, -6073},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Values values;
        const PMString search(c.search);
        const uint8 option = 0;
        EXPECT_EQ(Send(c.code, {P(c.key), &search, P("B"), &option, &c.skipFirst, &c.unique, &values}), c.result);
        std::vector<std::pair<std::string, int32>> got;
        for (const auto& v : values)
            got.push_back({v.first.GetUTF8String(), v.second});
        EXPECT_EQ(got, c.expected);
    }
    Values values;
    const PMString search("r01");
    const uint8 off = 0;
    EXPECT_EQ(Send(1258, {P("A"), &search, P("Nope"), &off, &off, &off, &values}), -6074);
}

// 1242: a record found by its key gives its field's text; with the locate
// switch the text is taken as an asset name, and a file that is there comes
// back as its path. A name too long for a path is never cut to fit one.
TEST_F(RecordRequestsHost, ARecordsTextByKeyAndTheAssetItNames)
{
    const fs::path picture = root / "pics" / "one.png";
    WriteFile(picture, "png");
    const std::string longName(1100, 'n');
    const fs::path assets = WriteDataFile(
        "assets.csv", "k1," + picture.string() + ",c,d\nk2,gone.png,c,d\nk3," + longName + ",c,d\n");
    int32 count = 0;
    ASSERT_EQ(Send(1209, {assets.c_str(), &count}), 0);
    ASSERT_EQ(count, 3);
    struct Case {
        const char* key;
        const char* field;
        uint8 locate;
        int32 result;
        std::string text;
        std::string asset;
    } cases[] = {
        {"k1", "B", 0, 0, picture.string(), ""},
        {"k1", "B", 1, 0, picture.string(), picture.string()},
        {"k2", "B", 1, 0, "gone.png", ""},
        {"k3", "B", 1, 0, longName, ""},
        {"k2", "C", 1, 0, "c", ""},
        {"k9", "B", 0, -6042, "", ""},   // no record has the key
        {"k1", "Nope", 0, -6006, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.field << " locate " << int(c.locate));
        Ptr text = reinterpret_cast<Ptr>(1);
        int32 length = -1;
        char* asset = reinterpret_cast<char*>(1);
        EXPECT_EQ(Send(1242, {P(c.key), P(c.field), P("A"), P(""), &c.locate, &text, &length, &asset, nullptr}),
                  c.result);
        EXPECT_EQ(text ? std::string(text, size_t(length)) : std::string(), c.text);
        EXPECT_EQ(asset ? std::string(asset) : std::string(), c.asset);
        if (text)
            DisposePtr(text);
        if (asset) {
            EXPECT_EQ(size_t(GetPtrSize(asset)), c.asset.size() + 1) << "a block the sender disposes of";
            DisposePtr(asset);
        }
    }
}

// By number (1208) as by key (1242): the rule set formats the text (the
// rules plug-in's answer replaces it), and with the locate switch the text
// is an asset name, a file that is there coming back as its path. A name too
// long for a path is a missing asset with its message, never cut to fit.
TEST_F(RecordRequestsHost, ARecordsTextTakesItsRuleSetAndLocatesItsAsset)
{
    host.Stop();
    Start({"busstubs.so"});
    ASSERT_EQ(SelectDefinition("Rows"), 0);
    auto setAnswer = reinterpret_cast<BusStubsSetAnswerFn>(Symbol("busstubs.so", "BusStubsSetAnswer"));
    auto lastCall = reinterpret_cast<BusStubsLastCallFn>(Symbol("busstubs.so", "BusStubsLastCall"));
    auto clearAssets = Engine<void (*)()>("_Z18ClearAssetRegistryv");
    ASSERT_TRUE(setAnswer && lastCall && clearAssets);
    setAnswer(kRulesModuleCode, 2005, {0, 0, "RULED"});
    const std::string log = (root / "run.log").string();
    ASSERT_EQ(Send(1204, {log.c_str()}), 0);

    const fs::path picture = root / "pics" / "one.png";
    WriteFile(picture, "png");
    const std::string longName(1100, 'n');
    const fs::path assets = WriteDataFile(
        "assets.csv", "k1," + picture.string() + ",c,d\nk2,gone.png,c,d\nk3," + longName + ",c,d\n");
    int32 count = 0;
    ASSERT_EQ(Send(1209, {assets.c_str(), &count}), 0);
    ASSERT_EQ(count, 3);
    struct Case {
        int32 code;
        int32 record;   // from 1; by key "k<record>" for 1242
        const char* rules;
        uint8 locate;
        std::string text;
        std::string asset;
        bool missingLogged;   // the name is logged as a missing asset
    } cases[] = {
        {1208, 1, "", 0, picture.string(), "", false},
        {1208, 1, "", 1, picture.string(), picture.string(), false},
        {1208, 2, "", 1, "gone.png", "", true},
        {1208, 1, "Shout", 0, "RULED", "", false},
        {1242, 1, "Shout", 0, "RULED", "", false},
        {1208, 3, "", 1, longName, "", true},
        {1242, 3, "", 1, longName, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " record " << c.record << " rules '" << c.rules << "' locate "
                                        << int(c.locate));
        clearAssets();
        WriteFile(log, "");
        Ptr text = nullptr;
        int32 length = -1;
        char* asset = nullptr;
        const std::string key = "k" + std::to_string(c.record);
        const int32 result =
            c.code == 1208
                ? Send(1208, {&c.record, P("B"), P(c.rules), &c.locate, &text, &length, &asset, nullptr})
                : Send(1242, {P(key), P("B"), P(c.rules), P(""), &c.locate, &text, &length, &asset, nullptr});
        EXPECT_EQ(result, 0);
        EXPECT_EQ(text ? std::string(text, size_t(length)) : std::string(), c.text);
        EXPECT_EQ(asset ? std::string(asset) : std::string(), c.asset);
        if (text)
            DisposePtr(text);
        if (asset)
            DisposePtr(asset);
        if (c.rules[0] != 0) {
            EXPECT_EQ(lastCall(kRulesModuleCode)->requestCode, 2005);
            EXPECT_STREQ(lastCall(kRulesModuleCode)->text, c.rules);
        }
        const std::string logged = ReadFile(log);
        EXPECT_EQ(logged.find("Missing asset \"" + c.text.substr(0, 40)) != std::string::npos, c.missingLogged)
            << logged;
    }
}
