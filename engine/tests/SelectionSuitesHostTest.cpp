// The frame selection suite and the selection wrappers in the host, on
// selections set through the host: links applied, read and cleared through
// the abstract selection, one undo step per call, redraws recorded by the
// host, tag names set without losing an item's data, the suite reported
// changed by a set-data command on a selected item, and requests 580 to 583
// over the module bus collecting the selected frames, reading their link,
// and tagging and clearing the frames of their list.
#include <cstring>
#include <string>

#include "common/ModelInterfaces.h"
#include "common/ModuleBus.h"
#include "engine/tags/suites/SuiteInterfaces.h"
#include "platform/host/Documents.h"
#include "platform/host/Selections.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ISelectionUtils.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/Utils.h"
#include "tests/support/EngineHostFixture.h"
#include "tests/support/ScriptRequests.h"

using namespace engine_host_test;
namespace sel = host::selection;

namespace {

using test_support::SendAsScripting;

// Both texts go in as counted strings, byte 0 the length and the characters from byte 1:
// Link("K2", "Second") gives key[0] = 2 and extractionRecord[0] = 6. The record is zeroed first,
// so fields the caller doesn't set, readStatus among them, start at 0. Each text must fit its
// array together with the length byte.
dbLinkRec Link(const char* key, const char* extraction)
{
    dbLinkRec link;
    std::memset(&link, 0, sizeof(link));
    link.key[0] = uint8(std::strlen(key));
    std::memcpy(link.key + 1, key, link.key[0]);
    link.extractionRecord[0] = uint8(std::strlen(extraction));
    std::memcpy(link.extractionRecord + 1, extraction, link.extractionRecord[0]);
    return link;
}

// The length comes from the first byte, so whatever follows the counted characters is not
// compared; a count of 0 gives an empty string.
std::string PStr(const uint8* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// Each test gets one document with five unlinked frames and nothing selected. Tests select through
// the host, act through the suite and check the result on the items' own tag data.
class SelectionSuites : public EngineHost {
protected:
    void SetUp() override
    {
        EngineHost::SetUp();
        Start({"slugtags.so"});
        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
        // Each frame is 64 wide at a step of 80, so they don't overlap: frame 0 runs from 36 to
        // 100 across, frame 1 from 116 to 180. Their place in the vector is the number List()
        // takes.
        for (int i = 0; i < 5; ++i)
            frames.push_back(host::CreateGraphicFrame(doc, host::PageUID(doc, 0),
                                                      PMRect(36 + 80 * i, 36, 100 + 80 * i, 100)));
    }
    void TearDown() override
    {
        // The selection names items of the document, so it is emptied before the documents are
        // closed.
        sel::Clear();
        host::CloseAllDocuments();
        EngineHost::TearDown();
    }

    // Takes positions in frames, not UIDs, and keeps the order given, which matters to GetLink as
    // it answers for the first linked item.
    UIDList List(std::initializer_list<int> which)
    {
        UIDList list(doc.db);
        for (int i : which)
            list.Append(frames[size_t(i)]);
        return list;
    }
    // The frame suite of the active selection (its abstract part).
    InterfacePtr<IVXCVSuiteFrame> Suite()
    {
        // Asked for anew on each call, so it follows the selection of the moment; without an
        // active selection the manager is null and so is the answer.
        InterfacePtr<ISelectionManager> manager(Utils<ISelectionUtils>()->QueryActiveSelection());
        return InterfacePtr<IVXCVSuiteFrame>(
            manager ? static_cast<IVXCVSuiteFrame*>(manager->QueryInterface(IID_IVXCVSUITEFRAME)) : nullptr);
    }
    // Reads the item's stored tag data straight from the database, so that the suite's work is
    // checked without going through the suite.
    InterfacePtr<IVXCVFrameTagData> Tag(UID item)
    {
        return InterfacePtr<IVXCVFrameTagData>(doc.db, item, FrameTagDataIID(kModelModeCorvane));
    }
    // A link counts as present when the item's blob holds the bytes "WZKp". The string is built
    // with the blob's size, so zero bytes before the mark don't end the search. This doesn't tell
    // which link it is; GetLink does.
    bool HasLink(UID item)
    {
        auto tag = Tag(item);
        const Ptr b = tag ? tag->GetBlobPtr() : nullptr;
        return b && std::string(b, size_t(tag->GetBlobSize())).find("WZKp") != std::string::npos;
    }
    std::string UndoName() { return CmdUtils::GetCommandProcessor()->GetUndoName(doc.db).GetPlatformString(); }
    bool Undo() { return CmdUtils::GetCommandProcessor()->Undo(doc.db) == kSuccess; }

    UIDRef doc;
    std::vector<UID> frames;
};

// Two states are kept apart: before any selection there is no manager and no suite, while a
// selection of no items has a suite that finds no frames.
TEST_F(SelectionSuites, WithNothingSelectedThereIsNoSuiteAndTheWrappersAnswerZero)
{
    EXPECT_FALSE(Suite());
    InterfacePtr<ISelectionManager> none(Utils<ISelectionUtils>()->QueryActiveSelection());
    EXPECT_FALSE(none);
    using Kind = int16 (*)(ISelectionManager*);
    // The function is fetched from the engine by its mangled name. A null manager is valid input
    // and answers 1; with frames selected the next test gets 5.
    EXPECT_EQ(Engine<Kind>("_Z16GetSelectionKindP17ISelectionManager")(nullptr), 1);
    // A selection emptied in the layout still has its layout part: 0 answers, no tag names.
    sel::SelectItems(doc.db, {});
    ASSERT_TRUE(Suite());
    EXPECT_EQ(Suite()->HasTaggableFrames(), 0);
    EXPECT_EQ(Suite()->SetFrameTagName(PMString("Name")), 1);
    // Filled beforehand so that a list left alone can be told from one that was cleared or added
    // to.
    K2Vector<PMString> names{PMString("kept")};
    Suite()->GetFrameTagNames(names);
    EXPECT_EQ(names.size(), 1u);
    UIDList got(doc.db);
    // The old entry must be gone afterwards: with no frames selected, GetSelectedFrames empties
    // the list it is given.
    got.Append(frames[0]);
    EXPECT_EQ(Suite()->GetSelectedFrames(got, 1), 0);
    EXPECT_TRUE(got.IsEmpty());
}

TEST_F(SelectionSuites, ApplyGetAndClearAreOneUndoStepEachAndRedrawWhenAsked)
{
    sel::SelectItems(doc.db, {frames[0], frames[1], frames[2]});
    auto suite = Suite();
    ASSERT_TRUE(suite);
    EXPECT_EQ(suite->HasTaggableFrames(), 1);
    using Kind = int16 (*)(ISelectionManager*);
    InterfacePtr<ISelectionManager> manager(Utils<ISelectionUtils>()->QueryActiveSelection());
    EXPECT_EQ(Engine<Kind>("_Z16GetSelectionKindP17ISelectionManager")(manager), 5);

    // The second and third items get links of their own.
    const dbLinkRec second = Link("K2", "Second"), third = Link("K3", "Third");
    // The frames come from the list argument, not from the whole selection. The 1 after it asks
    // for a redraw, and the final 0 is the status handed in.
    EXPECT_EQ(suite->ApplyLink(List({1}), 1, &second, 0), 0);
    EXPECT_EQ(suite->ApplyLink(List({2}), 0, &third, 0), 0);
    EXPECT_TRUE(HasLink(frames[1]));
    EXPECT_TRUE(HasLink(frames[2]));
    EXPECT_FALSE(HasLink(frames[0]));
    ASSERT_EQ(sel::Invalidations().size(), 1u);   // redraw 0 marks nothing
    EXPECT_EQ(sel::Invalidations()[0].items, std::vector<UID>{frames[1]});

    dbLinkRec read = Link("", "");
    // The list is searched in order: frame 0 has no link and is passed over, frame 1 has one and
    // ends the search.
    EXPECT_EQ(suite->GetLink(List({0, 1, 2}), 0, &read, 0), 0);
    EXPECT_EQ(read.readStatus, 0);
    EXPECT_EQ(PStr(read.key), "K2");   // the second item's; the third is not looked at
    EXPECT_EQ(PStr(read.extractionRecord), "Second");

    // A non-zero status does nothing; a null record answers 0.
    EXPECT_EQ(suite->ClearLinks(List({1, 2}), 1, 77), 77);
    EXPECT_EQ(suite->ApplyLink(List({0}), 1, nullptr, 0), 0);
    EXPECT_FALSE(HasLink(frames[0]));

    EXPECT_EQ(suite->ClearLinks(List({1, 2}), 1, 0), 0);
    EXPECT_FALSE(HasLink(frames[1]));
    EXPECT_FALSE(HasLink(frames[2]));
    read = Link("", "");
    EXPECT_EQ(suite->GetLink(List({0, 1, 2}), 0, &read, 0), 0);
    // The call answers 0 even when no frame has a link; only readStatus, here -1, tells that
    // nothing was read.
    EXPECT_EQ(read.readStatus, -1);

    // The clear of both items is one step; undoing it brings both links back.
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(HasLink(frames[1]));
    EXPECT_TRUE(HasLink(frames[2]));
    // This takes back the link of frame 2, the last step before the clear. It also shows that the
    // call with status 77 and the one with the null record left no step of their own, or the link
    // would still be there.
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(HasLink(frames[1]));
    EXPECT_FALSE(HasLink(frames[2]));
}

TEST_F(SelectionSuites, AltOperationsStoreNothing)
{
    sel::SelectItems(doc.db, {frames[0]});
    dbLinkRec link = Link("K", "E");
    // Set to 5 so that the -1 expected below can only come from the call.
    link.readStatus = 5;
    EXPECT_EQ(Suite()->ApplyLinkAlt(List({0}), 1, &link, 0), 0);
    EXPECT_EQ(link.readStatus, -1);
    EXPECT_FALSE(HasLink(frames[0]));
    EXPECT_EQ(Suite()->GetLinkAlt(List({0}), 1, &link, 12), 12);
}

TEST_F(SelectionSuites, SetFrameTagNameKeepsEachItemsOwnData)
{
    // Two items with different blobs and texts: each keeps its own.
    const dbLinkRec a = Link("A", "Alpha"), b = Link("B", "Beta");
    sel::SelectItems(doc.db, {frames[0], frames[1]});
    ASSERT_EQ(Suite()->ApplyLink(List({0}), 0, &a, 0), 0);
    ASSERT_EQ(Suite()->ApplyLink(List({1}), 0, &b, 0), 0);
    // Written to the second item alone and not through the suite, so giving both items the first
    // one's data would lose it.
    Tag(frames[1])->SetFourthText(PMString("own fourth"));
    // Copied by size before the naming, so the later comparison covers every byte of the blob,
    // zeros included.
    const std::string blob0(Tag(frames[0])->GetBlobPtr(), size_t(Tag(frames[0])->GetBlobSize()));
    const std::string blob1(Tag(frames[1])->GetBlobPtr(), size_t(Tag(frames[1])->GetBlobSize()));

    EXPECT_EQ(Suite()->SetFrameTagName(PMString("Price")), 0);
    EXPECT_EQ(std::string(Tag(frames[0])->GetBlobPtr(), size_t(Tag(frames[0])->GetBlobSize())), blob0);
    EXPECT_EQ(std::string(Tag(frames[1])->GetBlobPtr(), size_t(Tag(frames[1])->GetBlobSize())), blob1);
    EXPECT_EQ(Tag(frames[1])->GetFourthText(), PMString("own fourth"));
    // The links were applied in earlier steps, so undoing the naming leaves them in place.
    ASSERT_TRUE(Undo());   // one sequence for both items
    EXPECT_TRUE(HasLink(frames[1]));
}

TEST_F(SelectionSuites, ASetDataCommandOnASelectedItemReportsTheSuiteChanged)
{
    // The command changes frame 0 in both cases; only the selection differs, so that alone decides
    // whether the suite is named in the notice.
    struct Case {
        const char* title;
        std::vector<UID> selected;
        bool reported;
    } cases[] = {
        {"the changed item is selected", {frames[0], frames[3]}, true},
        {"another item is selected", {frames[3]}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        sel::SelectItems(doc.db, c.selected);
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kVXCVFrameTagSetDataCmdBoss));
        InterfacePtr<IVXCVFrameTagData> data(cmd, IID_IVXCVFRAMETAGDATA);
        ASSERT_TRUE(cmd && data);
        // The data is set on the command itself; the item list then tells which frame receives it.
        data->SetOwnerName(PMString("Corvane"));
        cmd->SetItemList(UIDList(UIDRef(doc.db, frames[0])));
        ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
        // Only the last notice is looked at, so the selection has to be made before the command
        // runs.
        EXPECT_EQ(sel::LastNoticeData().Contains(IID_IVXCVSUITEFRAME), c.reported);
    }
}

TEST_F(SelectionSuites, Requests582And583TagAndClearTheFramesOfTheirList)
{
    sel::SelectItems(doc.db, {frames[0], frames[1]});
    UIDList list = List({0, 1});
    // A counted string: length byte 5, then the five letters.
    const uint8 extraction[] = "\x05" "Photo";
    const int32 record = 7;
    {
        ModuleRequest request(582);
        // Arguments are passed by address, so the list, text and number must live until Send
        // returns.
        request.SetArg(0, &list);
        request.SetArg(1, extraction);
        request.SetArg(5, &record);
        EXPECT_EQ(request.Send(&SendAsScripting, kCorvaneModuleCode), 0);
        EXPECT_EQ(request.ReplyResult(), 0);
    }
    // Frame 1 is no longer selected, yet its link is read here and cleared by 583 below: the list
    // passed decides, not the selection.
    sel::SelectItems(doc.db, {frames[0]});
    dbLinkRec read = Link("", "");
    EXPECT_EQ(Suite()->GetLink(List({1}), 0, &read, 0), 0);
    EXPECT_EQ(read.readStatus, 0);
    EXPECT_EQ(PStr(read.key), "7");   // the record number is the key
    EXPECT_EQ(PStr(read.extractionRecord), "Photo");
    EXPECT_TRUE(HasLink(frames[0]));
    {
        ModuleRequest request(583);
        request.SetArg(0, &list);
        EXPECT_EQ(request.Send(&SendAsScripting, kCorvaneModuleCode), 0);
        EXPECT_EQ(request.ReplyResult(), 0);
    }
    EXPECT_FALSE(HasLink(frames[0]));
    EXPECT_FALSE(HasLink(frames[1]));
}

// Three items are selected but two frames come back: the column item gives its frame, the frame
// selected as well is not added twice, and the order is that of first appearance.
TEST_F(SelectionSuites, GetSelectedFramesPutsTheFrameInPlaceOfItsContent)
{
    // A text frame's column item stands for its frame.
    const UID textFrame = host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(36, 300, 200, 400), u"Text");
    InterfacePtr<IHierarchy> h(doc.db, textFrame, IID_IHIERARCHY);
    ASSERT_TRUE(h && h->GetChildCount() > 0);
    sel::SelectItems(doc.db, {h->GetChildUID(0), frames[0], textFrame});
    UIDList got;
    EXPECT_EQ(Suite()->GetSelectedFrames(got, 1), 0);
    ASSERT_EQ(got.Length(), 2);
    EXPECT_EQ(got[0], textFrame);
    EXPECT_EQ(got[1], frames[0]);
}

// 580 replaces the list by the selected frames (a text frame's column
// standing for its frame) and keeps it without a selection; 581 reads the
// link of a list's frames through the frame suite of the selection.
TEST_F(SelectionSuites, Requests580And581CollectTheSelectedFramesAndReadTheirLink)
{
    auto collect = [](UIDList* list) {
        ModuleRequest request(580);
        request.SetArg(0, list);
        EXPECT_EQ(request.Send(&SendAsScripting, kCorvaneModuleCode), 0);
        return request.ReplyResult();
    };
    // Frame 4 is in neither selection of this test, so it shows whether the list was kept or
    // replaced.
    UIDList list = List({4});
    EXPECT_EQ(collect(&list), 0);
    ASSERT_EQ(list.Length(), 1) << "no selection: the list as it was";
    EXPECT_EQ(list[0], frames[4]);

    const UID textFrame = host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(36, 300, 200, 400), u"Text");
    InterfacePtr<IHierarchy> h(doc.db, textFrame, IID_IHIERARCHY);
    ASSERT_TRUE(h && h->GetChildCount() > 0);
    sel::SelectItems(doc.db, {frames[2], h->GetChildUID(0)});
    // The list still holds frame 4 from before; its absence afterwards shows that 580 replaces and
    // doesn't append.
    EXPECT_EQ(collect(&list), 0);
    ASSERT_EQ(list.Length(), 2);
    EXPECT_EQ(list[0], frames[2]);
    EXPECT_EQ(list[1], textFrame);

    dbLinkRec link = Link("k7", "Photo");
    ASSERT_EQ(Suite()->ApplyLink(List({2}), 0, &link, 0), 0);
    struct Case {
        const char* what;
        UIDList items;
        int16 readStatus;
        const char* key;
    } cases[] = {
        {"a linked frame", List({2}), 0, "k7"},
        {"a frame without a link", List({3}), -1, ""},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts with old texts, so a key of "k7" must have been written by the request. For the
        // frame without a link only readStatus is compared.
        dbLinkRec read = Link("stale", "stale");
        ModuleRequest request(581);
        request.SetArg(0, &c.items);
        request.SetArg(1, &read);
        EXPECT_EQ(request.Send(&SendAsScripting, kCorvaneModuleCode), 0);
        EXPECT_EQ(request.ReplyResult(), 0);
        EXPECT_EQ(read.readStatus, c.readStatus);
        if (c.readStatus == 0) {
            EXPECT_EQ(PStr(read.key), c.key);
            EXPECT_EQ(PStr(read.extractionRecord), "Photo");
        }
    }
}

}  // namespace
