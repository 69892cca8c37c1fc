// The host stand-in in the test's own process with the model plug-in, for
// the walkers and visitor bases linked into the test, and the document they
// walk:
//
//   spread 1 (page 1)  Layer 1: T1 (head of a three-frame thread), group G
//                      of G1 and G2, P on the pasteboard, TB (a text frame
//                      with a table of two cells), S (a graphic frame with
//                      text on its path);  Hidden: H;  Locked: L
//   spread 2 (page 2)  Layer 1: T2, T3 (the rest of T1's thread)
//   A-Master (used by both pages)  Layer 1: M, MP on its pasteboard
//   B-Master (used by no page)     Layer 1: MB
//   in T1's story      I (an inline text frame), then A (an anchored
//                      graphic frame), at the story's last two characters
//   in TB's cell "two" C (an anchored graphic frame) at its end
//
// Tagged text: T1's story "AlphaBetaGamma" and the two owned-item
// characters, with one tag over "Alpha" (split in two runs by a point
// size), another over "Beta" and a tag of the other product's owner over
// "Gamma"; the two cells "one" and "two" carry the same tag; I's story
// "Inner" and S's path text "Path" carry one tag each. The recording
// visitors log every item and run they are handed.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/ModelInterfaces.h"
#include "engine/merge/DocumentWalkers.h"
#include "engine/merge/VisitorBases.h"
#include "engine/pages/ThreadMarks.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/ProductMode.h"
#include "engine/tags/DataTagAttributes.h"
#include "platform/host/Documents.h"
#include "platform/host/Host.h"
#include "platform/host/HostCommands.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/AttributeBossList.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IDocumentLayer.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ILayerList.h"
#include "platform/sdk/ILayerUtils.h"
#include "platform/sdk/IMasterSpreadUtils.h"
#include "platform/sdk/IImportFileCmdData.h"
#include "platform/sdk/IPathTextData.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/Utils.h"

namespace walk_test {

namespace fs = std::filesystem;
using Log = std::vector<std::string>;

inline std::string Utf8(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

// What a recording frame visitor does when it meets an item of a label.
struct reactionRec {
    int32 result = 0;            // its answer
    bool stop = false;           // sets the stop flag
    int32 inserted = 0;          // reports inserted children (the first time only)
};

class RecordingFrames : public VXCVFrameCallback {
public:
    RecordingFrames(const std::map<UID, std::string>& names, Log& log, int16 changes = 1)
        : fNames(names), fLog(log), fChanges(changes)
    {
    }
    std::map<std::string, reactionRec> reactions;
    std::function<void(const std::string&)> onVisit;

    int16 AcceptItem(const UIDRef& item, void* ctx) override
    {
        auto it = fNames.find(item.uid);
        fLabel = it != fNames.end() ? it->second : "#" + std::to_string(item.uid);
        fLog.push_back(fLabel);
        if (onVisit)
            onVisit(fLabel);
        auto r = reactions.find(fLabel);
        fResult = r != reactions.end() ? r->second.result : 0;
        if (r != reactions.end() && r->second.stop && ctx)
            *static_cast<int16*>(ctx) = 1;
        if (r != reactions.end() && r->second.inserted) {
            GetWalkRunState().insertedChildCount += r->second.inserted;
            r->second.inserted = 0;
        }
        return 1;
    }
    int32 FinishItem() override { return fResult; }
    int16 ChangesDocument() const override { return fChanges; }

private:
    const std::map<UID, std::string>& fNames;
    Log& fLog;
    int16 fChanges;
    std::string fLabel;
    int32 fResult = 0;
};

class RecordingStories : public VXCVStoryCallback {
public:
    RecordingStories(const std::map<UID, std::string>& names, Log& log, int16 changes = 1)
        : fNames(names), fLog(log), fChanges(changes)
    {
    }
    int32 finishCount = 0;

    int16 AcceptStory(ITextModel*, int32*, int32*, IDataBase*, UID uid) override
    {
        auto it = fNames.find(uid);
        fLog.push_back("story:" + (it != fNames.end() ? it->second : "?"));
        return 1;
    }
    int16 AcceptRun(ITextModel*, IVXCVDataTagTextAttr* tag) override
    {
        return tag->GetOwnerName() == PMString(GetProductName()) ? 1 : 0;
    }
    int32 ProcessRun(ITextModel* model) override
    {
        fLog.push_back("run:" + Utf8(model->GetText(tagRunStart, tagRunLength)));
        return 0;
    }
    int32 FinishStory(ITextModel*) override
    {
        ++finishCount;
        return 0;
    }
    int16 ChangesDocument() const override { return fChanges; }

private:
    const std::map<UID, std::string>& fNames;
    Log& fLog;
    int16 fChanges;
};

class WalkHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        root = fs::temp_directory_path() / ("walk-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(root);
        fs::create_directories(root);
        AlertLog::SetEchoToStderr(false);
        AlertLog::Clear();
        liveBefore = macmem::LiveBlocks();

        HostConfig config;
        config.base = root.string();
        config.pluginFolders = {VDP_PLUGIN_DIR};
        config.onlyPlugIns = {"slugtags.so"};
        config.virtualClock = true;
        std::string error;
        ASSERT_TRUE(host.Start(config, &error)) << error;
        ASSERT_EQ(host.PlugIns().size(), 1u) << "slugtags.so is not built";
        SetDefaultPreferences();
        GetWalkRunState() = walkRunState();

        host::NewDocumentOptions options;
        options.pageCount = 2;
        ASSERT_EQ(host::NewDocument(&doc, options), kSuccess);
        db = doc.db;
        document = InterfacePtr<IDocument>(host::QueryDocument(doc));
        ASSERT_TRUE(document);
        BuildDocument();
    }

    void TearDown() override
    {
        document = InterfacePtr<IDocument>();
        // The documents' blocks go with them.
        host::CloseAllDocuments();
        EXPECT_EQ(macmem::LiveBlocks(), liveBefore);
        host.Stop();
        AlertLog::Clear();
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // ---- Building -------------------------------------------------------------

    UID Layer(const char* name, bool visible, bool locked)
    {
        Utils<ILayerUtils> utils;
        InterfacePtr<ICommand> cmd(utils->QueryNewLayerCmd(doc, PMString(name)));
        InterfacePtr<INewLayerCmdData> data(cmd, IID_INEWLAYERCMDDATA);
        data->Set(doc, PMString(name), visible, locked);
        EXPECT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
        return cmd->GetItemList()->At(0);
    }

    // A frame on the spread's part of a document layer.
    UID Frame(const char* label, UID spread, UID layer, const PMRect& bounds, const std::u16string& text = u"",
              host::model::FrameKind kind = host::model::FrameKind::Text)
    {
        InterfacePtr<ISpread> s(db, spread, IID_ISPREAD);
        UID frame = kInvalidUID;
        EXPECT_EQ(host::cmds::NewFrame(db, s->GetSpreadLayerUID(layer), bounds, kind, text, "", &frame), kSuccess);
        Name(frame, label);
        return frame;
    }

    void Name(UID frame, const std::string& label)
    {
        names[frame] = label;
        InterfacePtr<IHierarchy> h(db, frame, IID_IHIERARCHY);
        if (h && h->GetChildCount() > 0 && db->GetClass(h->GetChildUID(0)) == kMultiColumnItemBoss)
            names[h->GetChildUID(0)] = label;   // the text column
    }

    UID Story(UID frame) { return host::StoryOfFrame(UIDRef(db, frame)); }

    InterfacePtr<IVXCVDataTagTextAttr> NewTag(const char* owner)
    {
        PMString texts[4];
        InitDataTagInfo(texts, 0);
        return InterfacePtr<IVXCVDataTagTextAttr>(
            CreateDataTagTextAttr(PMString(owner), texts[1], texts[2], texts[3], nullptr, 0));
    }

    void Apply(UID story, int32 start, int32 length, const IPMUnknown* attribute)
    {
        AttributeBossList list;
        list.ApplyAttribute(attribute);
        ASSERT_EQ(host::cmds::ApplyTextAttributes(UIDRef(db, story), start, length, list), kSuccess);
    }

    void BuildDocument()
    {
        spread1 = host::Spreads(doc)[0];
        spread2 = host::Spreads(doc)[1];
        masterA = host::MasterSpreads(doc)[0];
        layer1 = InterfacePtr<ILayerList>(document, IID_ILAYERLIST)->GetNthLayerUID(1);
        hidden = Layer("Hidden", false, false);
        locked = Layer("Locked", true, true);

        t1 = Frame("T1", spread1, layer1, PMRect(36, 36, 300, 100), u"AlphaBetaGamma");
        g1 = Frame("G1", spread1, layer1, PMRect(36, 200, 100, 260), u"", host::model::FrameKind::Graphic);
        g2 = Frame("G2", spread1, layer1, PMRect(120, 200, 200, 260), u"", host::model::FrameKind::Graphic);
        g = host::GroupItems(doc, {g1, g2});
        names[g] = "G";
        p = Frame("P", spread1, layer1, PMRect(700, 100, 800, 200), u"", host::model::FrameKind::Graphic);
        tb = Frame("TB", spread1, layer1, PMRect(36, 400, 300, 500), u"Tab");
        Frame("H", spread1, hidden, PMRect(36, 600, 100, 650), u"", host::model::FrameKind::Graphic);
        Frame("L", spread1, locked, PMRect(200, 600, 300, 650), u"", host::model::FrameKind::Graphic);
        t2 = Frame("T2", spread2, layer1, PMRect(36, 36, 300, 100));
        t3 = Frame("T3", spread2, layer1, PMRect(36, 200, 300, 260));
        ASSERT_EQ(LinkTextFrames(db, t1, t2), kSuccess);
        ASSERT_EQ(LinkTextFrames(db, t2, t3), kSuccess);
        Frame("M", masterA, layer1, PMRect(36, 36, 100, 100));
        Frame("MP", masterA, layer1, PMRect(700, 36, 800, 100));
        masterB = NewMaster("B-Master", "B", kInvalidUID);
        Frame("MB", masterB, layer1, PMRect(36, 36, 100, 100));

        const UID story = Story(t1);
        // Anchored before the tags go on, so that their characters carry none.
        inl = Owned("I", story, 14, false, true, u"Inner");
        anchored = Owned("A", story, 15, true, false, u"");
        Apply(Story(inl), 0, 5, NewTag(GetProductName()));

        spline = Frame("S", spread1, layer1, PMRect(320, 36, 400, 60), u"", host::model::FrameKind::Graphic);
        InterfacePtr<ICommand> path(TextOnPathUtils::BuildNewTextOnPathCmd(UIDRef(db, spline), WideString(u"Path")));
        ASSERT_EQ(CmdUtils::ProcessCommand(path), kSuccess);
        names[path->GetItemList()->At(1)] = "S";   // the text-on-path frame
        Apply(path->GetItemList()->At(2), 0, 4, NewTag(GetProductName()));

        auto alpha = NewTag(GetProductName());
        Apply(story, 0, 5, alpha);
        InterfacePtr<ITextAttrRealNumber> size(
            CreateObject2<ITextAttrRealNumber>(kTextAttrPointSizeBoss, IID_ITEXTATTRREALNUMBER));
        size->SetRealNumber(9);
        Apply(story, 0, 2, size);   // "Al" | "pha": one tag, two runs
        Apply(story, 5, 4, NewTag(GetProductName()));
        Apply(story, 9, 5, NewTag(ModelOwnerName(kModelModeTarifex)));

        const UID table = host::CreateTable(UIDRef(db, tb), 1, 2);
        ASSERT_NE(table, kInvalidUID);
        auto cellTag = NewTag(GetProductName());
        const char16_t* cellTexts[] = {u"one", u"two"};
        int32 k = 0;
        for (UID cell : host::CellsOfTable(UIDRef(db, table))) {
            const UID cellStory = host::CellStory(UIDRef(db, cell));
            ASSERT_EQ(host::ReplaceStoryText(UIDRef(db, cellStory), 0, 0, cellTexts[k++]), kSuccess);
            if (k == 2)
                inCell = Owned("C", cellStory, 3, true, false, u"");
            Apply(cellStory, 0, 3, cellTag);
        }
    }

    // An inline or anchored frame at `position` of a story.
    UID Owned(const char* label, UID story, int32 position, bool anchor, bool textFrame, const std::u16string& text)
    {
        InterfacePtr<ICommand> cmd(OwnedItemUtils::BuildNewOwnedFrameCmd(
            UIDRef(db, story), position, PMRect(0, 0, 40, 12), anchor, textFrame, WideString(text)));
        EXPECT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
        const UID frame = cmd->GetItemList()->At(1);
        Name(frame, label);
        return frame;
    }

    UID NewMaster(const char* name, const char* prefix, UID basedOn)
    {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewMasterSpreadCmdBoss));
        InterfacePtr<INewMasterCmdData> data(cmd, IID_INEWMASTERCMDDATA);
        data->Set(doc, PMString(name), PMString(prefix), 1, basedOn);
        EXPECT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
        return cmd->GetItemList()->At(0);
    }

    // ---- Walking --------------------------------------------------------------

    // The labels the frame visitor saw, and the stories and runs the story
    // visitor saw, in walk order.
    struct walkRec {
        Log log;
        int32 items = -1;
        int32 chars = 0;
        int32 result = 0;
    };

    walkRec Walk(walkParamsRec params, std::map<std::string, reactionRec> reactions = {}, bool withStories = true)
    {
        walkRec w;
        RecordingFrames frames(names, w.log);
        frames.reactions = std::move(reactions);
        RecordingStories stories(names, w.log);
        int16 stop = 0;
        w.result = WalkDocumentPageItems(document, &frames, withStories ? &stories : nullptr, params.firstPage,
                                         params.lastPage, params.masterMode, params.skipHiddenLayers,
                                         params.skipOffPageItems, &w.items, &w.chars, &stop,
                                         params.includeHiddenLayers);
        return w;
    }

    // The frame labels of a log (stories and runs left out), space-separated.
    static std::string Frames(const Log& log)
    {
        std::string out;
        for (const std::string& e : log)
            if (e.rfind("story:", 0) != 0 && e.rfind("run:", 0) != 0)
                out += (out.empty() ? "" : " ") + e;
        return out;
    }

    bool LayerLocked(UID layer) { return InterfacePtr<IDocumentLayer>(db, layer, IID_IDOCUMENTLAYER)->IsLocked(); }

    fs::path root;
    Host host;
    UIDRef doc;
    IDataBase* db = nullptr;
    InterfacePtr<IDocument> document;
    std::map<UID, std::string> names;
    UID spread1 = kInvalidUID, spread2 = kInvalidUID, masterA = kInvalidUID, masterB = kInvalidUID;
    UID layer1 = kInvalidUID, hidden = kInvalidUID, locked = kInvalidUID;
    UID t1 = kInvalidUID, t2 = kInvalidUID, t3 = kInvalidUID, g = kInvalidUID, g1 = kInvalidUID, g2 = kInvalidUID;
    UID p = kInvalidUID, tb = kInvalidUID, spline = kInvalidUID, inl = kInvalidUID, anchored = kInvalidUID;
    UID inCell = kInvalidUID;
    long liveBefore = 0;
};

}  // namespace walk_test
