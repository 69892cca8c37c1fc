// Frame and page rules through a whole price job: the real engine and the
// real rules plug-in in the host, the job started by the price session
// requests as a script starts them. Each rules tag names its record by key
// (and by search criteria), and the rules' conditions read a field of that
// record: frames are omitted from print, layers hidden, only where the
// record found by the tag's key says so.
#include <cstring>
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "engine/shell/AppPrefs.h"
#include "platform/host/Documents.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/IDocumentLayer.h"
#include "platform/sdk/IGraphicStyle.h"
#include "platform/sdk/ILayerList.h"
#include "platform/sdk/ILayerUtils.h"
#include "platform/sdk/Utils.h"
#include "rules/tests/RulebookHost.h"
#include "tests/support/DataSourceHost.h"
#include "tests/support/PascalStrings.h"
#include "tests/support/ScriptRequests.h"

namespace {

using namespace engine_host_test;

// Two records share key r2; the search criteria "Third" picks the one whose
// C is c3.
const std::string kData = "A,B,C,D\nr1,Ann,c1,d1\nr2,Bob,c2,d2\nr2,Cy,c3,d3\n";
const std::string kCriteria = "\t\"Third\" searchCriteria;\r\t\t\"C\" fieldSearch;\r\t\t\t\"c3\" string;\r\t\t\tenable;\r\r";

// A rules tag naming the set, the key and the search criteria.
std::string Tag(const std::string& set, const std::string& key, const std::string& criteria = "")
{
    std::string tag(588, '\0');
    const int32 version = 2;
    std::memcpy(tag.data(), &version, sizeof version);
    const auto put = [&](size_t at, const std::string& s) {
        tag[at] = char(s.size());
        std::memcpy(tag.data() + at + 1, s.data(), s.size());
    };
    put(5, set);
    put(261, key);
    put(326, criteria);
    return tag;
}

// A rule whose one condition asks whether field B is `name`.
rules_test::Rule WhenB(const std::string& name, int16 action, const std::string& text = "")
{
    rules_test::Cond b;
    b.source = 1;
    b.field = "B";
    b.values = {name};
    return rules_test::Rule{{b}, {{action, text}}};
}

class PriceRulesHost : public DataSourceHost {
protected:
    void SetUp() override
    {
        EngineHost::SetUp();
        const fs::path dataFile = WriteDataFile("rows.csv", kData);
        ddfRec* definition = StartWithDefinition(RowsDefinitions() + kCriteria, "Rows", {"slugtags.so", "rulebook.so"});
        ASSERT_NE(definition, nullptr);
        ASSERT_EQ(SelectDefinition("Rows"), 0);
        ASSERT_EQ(OpenSourceForDefinition(&definition, false, dataFile).status, 0);
        Engine<appPrefsRec& (*)()>("_Z11GetAppPrefsv")().SetByte(kPrefsEvaluateRules, 1);
        Tick(600);   // the rules plug-in's first step takes the definition's library
    }
    void TearDown() override
    {
        host::CloseAllDocuments();
        DataSourceHost::TearDown();
    }

    int32 Send(int32 code, const std::vector<const void*>& args = {})
    {
        return test_support::SendScriptRequest(kTarifexModuleCode, code, args);
    }
    int32 LoadLibrary(const std::vector<rules_test::Set>& sets)
    {
        return rules_test::LoadRuleLibrary(rules_test::LibraryStream("Rows", sets));
    }
    int32 TagFrame(const UIDRef& frame, std::string tag)
    {
        rules_test::Record r;
        r.Put<IDataBase*>(96, frame.db);
        r.Put<int32>(104, int32(frame.uid));
        r.Put<void*>(128, tag.data());
        return rules_test::SendRulesRequest(2003, &r);
    }
    int32 TagPage(const UIDRef& doc, int32 page, std::string tag)
    {
        rules_test::Record r;
        r.Put<IDataBase*>(88, doc.db);
        r.Put<int32>(32, page);
        r.Put<void*>(128, tag.data());
        return rules_test::SendRulesRequest(2004, &r);
    }
    UID NewLayer(const UIDRef& doc, const char* name)
    {
        InterfacePtr<ICommand> cmd(Utils<ILayerUtils>()->QueryNewLayerCmd(doc, PMString(name)));
        EXPECT_EQ(cmd ? CmdUtils::ProcessCommand(cmd) : kFailure, kSuccess);
        InterfacePtr<ILayerList> layers(doc, IID_ILAYERLIST);
        return layers->FindByName(PMString(name));
    }
    // 550 and 562 on the document, then 567 until the price session ends.
    void Price(const UIDRef& doc)
    {
        ASSERT_EQ(Send(550, {&doc}), 0);
        ASSERT_EQ(Send(562), 0);
        int32 state = -1;
        for (int k = 0; k < 40 && state != 0; ++k) {
            Tick(500);
            Send(567, {nullptr, nullptr, &state});
        }
        ASSERT_EQ(state, 0) << "the price job did not end";
    }
};

}  // namespace

TEST_F(PriceRulesHost, FrameAndPageRulesReadTheRecordOfTheTagsKey)
{
    ASSERT_EQ(LoadLibrary({rules_test::Set{"Frame", {WhenB("Bob", 32), rules_test::Rule{{}, {{1, ""}}}}},
                           rules_test::Set{"Page", {WhenB("Bob", 25, "Back"), WhenB("Ann", 25, "Front"),
                                                    WhenB("Cy", 25, "Other"), rules_test::Rule{{}, {{1, ""}}}}}}),
              0);
    UIDRef doc;
    host::NewDocumentOptions options;
    options.pageCount = 3;
    ASSERT_EQ(host::NewDocument(&doc, options), kSuccess);
    const UID back = NewLayer(doc, "Back"), front = NewLayer(doc, "Front"), other = NewLayer(doc, "Other");

    // A frame is omitted from print only where its record's B is Bob.
    const struct {
        const char* key;
        const char* criteria;
        bool omitted;
    } frames[] = {{"r2", "", true}, {"r2", "Third", false}, {"r1", "", false}, {"r9", "", false}};
    std::vector<UID> uids;
    for (size_t i = 0; i < std::size(frames); ++i) {
        const PMRect bounds(36, 36 + 60 * double(i), 300, 80 + 60 * double(i));
        uids.push_back(host::CreateTextFrame(doc, host::PageUID(doc, 0), bounds, u"x"));
        ASSERT_EQ(TagFrame(UIDRef(doc.db, uids.back()), Tag("Frame", frames[i].key, frames[i].criteria)), 0);
    }
    // Each page hides the layer of its record: page 1 Bob's, page 2 Ann's,
    // page 3 (by the search criteria) Cy's.
    ASSERT_EQ(TagPage(doc, 1, Tag("Page", "r2")), 0);
    ASSERT_EQ(TagPage(doc, 2, Tag("Page", "r1")), 0);
    ASSERT_EQ(TagPage(doc, 3, Tag("Page", "r2", "Third")), 0);
    const fs::path file = root / "price.vdoc";
    ASSERT_EQ(host::SaveDocumentAs(doc, IDFile(file.string())), kSuccess);

    Price(doc);

    for (size_t i = 0; i < std::size(frames); ++i) {
        SCOPED_TRACE(std::string(frames[i].key) + " " + frames[i].criteria);
        InterfacePtr<IGraphicStyle> style(doc.db, uids[i], IID_IGRAPHICSTYLE);
        ASSERT_TRUE(style);
        EXPECT_EQ(bool(style->IsNonPrinting()), frames[i].omitted);
    }
    EXPECT_FALSE(InterfacePtr<IDocumentLayer>(doc.db, back, IID_IDOCUMENTLAYER)->IsVisible());
    EXPECT_FALSE(InterfacePtr<IDocumentLayer>(doc.db, front, IID_IDOCUMENTLAYER)->IsVisible());
    EXPECT_FALSE(InterfacePtr<IDocumentLayer>(doc.db, other, IID_IDOCUMENTLAYER)->IsVisible());
}
