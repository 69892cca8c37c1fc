// Selection extensions of several plug-ins on one concrete part: each is told
// of a processed command that carries an interface it observes, in the order
// the plug-ins added them, finds its own suite on the part, and adds to the
// one broadcast data of the notice.
#include <cctype>
#include <string>
#include <vector>

#include "DocumentTestSupport.h"
#include "platform/host/Selections.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/ISelectionSuites.h"

using namespace testdoc;

namespace {

namespace sel = host::selection;

// Two stand-in plug-ins, 'A' and 'B', each with a suite and an extension on
// layout selections. A observes every command; B only commands that carry
// its data interface.
constexpr PMIID kSuiteA = 0x1B9F01, kSuiteB = 0x1B9F02, kDataB = 0x1B9F03;
constexpr ImplementationID kSuiteAImpl = 0x1B9F10, kSuiteBImpl = 0x1B9F11, kExtAImpl = 0x1B9F12,
                           kExtBImpl = 0x1B9F13;
constexpr ClassID kDataCmdBoss = 0x1B9F20;

std::vector<std::string>& Journal()
{
    static std::vector<std::string> j;
    return j;
}

class ProbeSuite : public CPMUnknown<IPMUnknown> {
public:
    explicit ProbeSuite(IPMUnknown* boss) : CPMUnknown<IPMUnknown>(boss) {}
};
CREATE_PMINTERFACE(ProbeSuite, kSuiteAImpl);
CREATE_PMINTERFACE(ProbeSuite, kSuiteBImpl);

template <char Name>
class ProbeExtension : public CPMUnknown<ISelectionExtension> {
public:
    explicit ProbeExtension(IPMUnknown* boss) : CPMUnknown<ISelectionExtension>(boss) {}
    void Extension1(void*, void*, void*) override {}
    void SelectionChanged(SelectionBroadcastData* data, ClassID theChange, void* message) override
    {
        const PMIID suite = Name == 'A' ? kSuiteA : kSuiteB;
        InterfacePtr<IPMUnknown> own(this, suite);
        const auto* note = static_cast<const SelectionNoticeMessage*>(message);
        std::string entry(1, Name);
        if (!own)
            entry += " without its suite";
        if (theChange != kCommandProcessedNotice || !note || !note->command)
            entry += " with a wrong message";
        Journal().push_back(entry);
        if (own && data)
            data->Insert(suite, nullptr);
    }
    void Extension3(void*, void*, void*, void*, void*, IPMUnknown*) override {}
    std::vector<PMIID>* GetObservedInterfaces() override
    {
        return new std::vector<PMIID>{Name == 'A' ? IID_ICOMMAND : kDataB};
    }
    void Extension5() override {}
    void Extension6() override {}
};
using ExtensionA = ProbeExtension<'A'>;
using ExtensionB = ProbeExtension<'B'>;
CREATE_PMINTERFACE(ExtensionA, kExtAImpl);
CREATE_PMINTERFACE(ExtensionB, kExtBImpl);

struct Case {
    const char* title;
    const char* addIns;                     // the plug-ins' add-ins, in load order
    std::vector<std::string> plainHeard;    // a command carrying only ICommand
    std::vector<std::string> dataHeard;     // one carrying B's data too
    std::vector<PMIID> dataReported;
};

class SelectionExtensions : public DocumentTest, public ::testing::WithParamInterface<Case> {};

TEST_P(SelectionExtensions, EachPlugInsExtensionHearsItsNotices)
{
    const Case& c = GetParam();
    for (const char* at = c.addIns; *at; ++at) {
        const bool a = *at == 'A';
        hostsdk::DefineClass({kLayoutSelectionBoss,
                              kInvalidClass,
                              {{a ? kSuiteA : kSuiteB, a ? kSuiteAImpl : kSuiteBImpl},
                               {IID_ISELECTIONEXTENSION, a ? kExtAImpl : kExtBImpl}},
                              true});
    }
    hostsdk::DefineClass({kDataCmdBoss, kInvalidClass, {{IID_ICOMMAND, kTestCmdImpl}, {kDataB, kSuiteBImpl}}});
    const UIDRef doc = NewDoc();
    const UID frame = host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(0, 0, 100, 100), u"x");
    sel::SelectItems(doc.db, {frame});

    auto process = [&](ClassID cls) {
        Journal().clear();
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(cls));
        ASSERT_TRUE(cmd);
        cmd->SetItemList(UIDList(UIDRef(doc.db, frame)));
        ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
    };
    process(kTestCmdBoss);
    EXPECT_EQ(Journal(), c.plainHeard);
    process(kDataCmdBoss);
    EXPECT_EQ(Journal(), c.dataHeard);
    std::vector<PMIID> reported;
    for (const auto& e : sel::LastNoticeData().entries)
        reported.push_back(e.first);
    EXPECT_EQ(reported, c.dataReported);
    sel::Clear();
}

INSTANTIATE_TEST_SUITE_P(
    AddIns, SelectionExtensions,
    ::testing::Values(Case{"one plug-in", "A", {"A"}, {"A"}, {kSuiteA}},
                      Case{"two plug-ins", "AB", {"A"}, {"A", "B"}, {kSuiteA, kSuiteB}},
                      Case{"loaded the other way", "BA", {"A"}, {"B", "A"}, {kSuiteA, kSuiteB}},
                      Case{"one add-in made twice", "AA", {"A"}, {"A"}, {kSuiteA}}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string name;
        for (const char* at = info.param.title; *at; ++at)
            if (std::isalnum(static_cast<unsigned char>(*at)))
                name += *at;
        return name;
    });

}  // namespace
