// The copy-fitting selection suites (see TextrimSuites.h), on the common
// skeleton (common/SelectionSuites.h). The abstract part answers
//   first answer   slots CanFit, CanTag, HasTagged, IsOverset (last part first);
//   one sequence   Fit, Tag, Untag: one undo step, stopping at an error;
//   single part    the overset stepping and the tag reads: only when the
//                  selection offers exactly one concrete part, else 0.
// The work is the facade's (TextrimFacade.h); the parts keep no state.
#include "layout/textrim/TextrimSuites.h"

#include <algorithm>
#include <vector>

#include "common/SelectionSuites.h"
#include "layout/textrim/TextrimFacade.h"
#include "layout/textrim/TextrimIDs.h"
#include "layout/textrim/TextrimModule.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/IGraphicFrameData.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IPathTextData.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/ITableModel.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/Utils.h"

namespace {

// Routes the copy-fit operations from the host's abstract selection to the part that matches what
// is selected. The abstract part hands a call to the concrete parts with a lambda; a concrete part
// then reduces its selection to text frames, to a story or to table cell keys, and passes that to
// the free functions or the facade. News travels the other way: a finished tag command reaches
// HandleSuiteDataChange through a part's selection extension, and the suite is reported changed if
// the command touched a tag carrier of the selected frames. The parts work out frames, story or
// cells again on each call, so an answer follows the selection of that moment. AddTextrimSuites at
// the end ties the classes to the host's selection bosses.
constexpr PMIID kSuiteIID = ITextrimSuite::kDefaultIID;
// Each implementation ID below is used twice, in a CREATE_PMINTERFACE line and in
// AddTextrimSuites. The two uses must name the same class, or the host would make the wrong part
// for a selection.
constexpr ImplementationID kSuiteASBImpl = 0xF4B15;
constexpr ImplementationID kSuiteLayoutCSBImpl = 0xF4B16;
constexpr ImplementationID kSuiteTextCSBImpl = 0xF4B17;
constexpr ImplementationID kSuiteTableCSBImpl = 0xF4B1D;
constexpr ImplementationID kLayoutExtImpl = 0xF4B18;
constexpr ImplementationID kTextExtImpl = 0xF4B19;
constexpr ImplementationID kTableExtImpl = 0xF4B22;
// The starting status of a text or table fit, kept when there is no thread or no cell to work on,
// and the layout part's answer when it is asked to tag without a text frame.
constexpr int32 kNothingSelected = textrim_status::kNothingSelected;

// Read from the preferences on each call, so a changed option counts from the next fit or step on.
// IsSelectionOverset does not use it: there the caller says whether trailing white space counts.
int16 Ignore() { return TextrimPrefs().options[kIgnoreWhiteSpaceOption]; }

// ---- The abstract part ---------------------------------------------------------

class TextrimSuiteASB : public CPMUnknown<ITextrimSuite> {
public:
    explicit TextrimSuiteASB(IPMUnknown* boss) : CPMUnknown<ITextrimSuite>(boss) {}

    int16 CanFitSelection(const prm& p) override { return Any([&](ITextrimSuite* s) { return s->CanFitSelection(p); }); }
    int32 FitSelection(const prm& p, int32* status) override
    {
        // The concrete parts answer 0 even when their fit failed, so a failed fit does not stop
        // the sequence and its outcome is found in *status alone. If more than one part runs, the
        // later one overwrites the status of the earlier.
        return InSequence([&](ITextrimSuite* s) { return s->FitSelection(p, status); });
    }
    int16 CanGoToNextOverset() override { return Single([](ITextrimSuite* s) { return s->CanGoToNextOverset(); }); }
    int16 GoToNextOverset() override { return Single([](ITextrimSuite* s) { return s->GoToNextOverset(); }); }
    int16 CanGoToPreviousOverset() override
    {
        return Single([](ITextrimSuite* s) { return s->CanGoToPreviousOverset(); });
    }
    int16 GoToPreviousOverset() override { return Single([](ITextrimSuite* s) { return s->GoToPreviousOverset(); }); }
    int16 IsSelectionTagged() override { return Single([](ITextrimSuite* s) { return s->IsSelectionTagged(); }); }
    int16 GetSelectionTag(textrimslug* out) override
    {
        return Single([&](ITextrimSuite* s) { return s->GetSelectionTag(out); });
    }
    int16 CanTagSelection() override { return Any([](ITextrimSuite* s) { return s->CanTagSelection(); }); }
    int32 TagSelection(const textrimslug& tag) override
    {
        // Unlike a fit, a tagging returns its error as the result, so a part that cannot tag (the
        // table part answers kFailure) ends the sequence.
        return InSequence([&](ITextrimSuite* s) { return s->TagSelection(tag); });
    }
    int16 HasTaggedSelection() override { return Any([](ITextrimSuite* s) { return s->HasTaggedSelection(); }); }
    int32 UntagSelection() override { return InSequence([](ITextrimSuite* s) { return s->UntagSelection(); }); }
    int16 IsSelectionOverset(int16 ignore) override
    {
        return Any([&](ITextrimSuite* s) { return s->IsSelectionOverset(ignore); });
    }

private:
    template <class F>
    int16 Any(F f) const { return suites::Any<ITextrimSuite, int16>(this, kSuiteIID, f); }
    template <class F>
    int32 InSequence(F f) const { return suites::Process<ITextrimSuite, int32>(this, kSuiteIID, f); }
    template <class F>
    int16 Single(F f) const
    {
        // The count is tested first, so At(0) is not reached on an empty list and f is not called
        // when two parts answer. Whatever nonzero value f gives is reduced to 1.
        suites::ConcreteParts<ITextrimSuite> parts(this, kSuiteIID);
        return parts.Count() == 1 && f(parts.At(0)) ? 1 : 0;
    }
};
CREATE_PMINTERFACE(TextrimSuiteASB, kSuiteASBImpl);

// ---- What the concrete parts share -----------------------------------------------

UIDRef CarrierOf(const UIDRef& frame) { return frame.db ? GetTextrimTagItem(frame) : UIDRef(); }

// Steps from `from` to the next or previous overset frame and selects it.
int16 GoToOverset(const UIDRef& from, bool next)
{
    // The text and table parts pass their start frame unchecked; a story or table without a frame
    // arrives here with a null database and ends as 0.
    if (!from.db)
        return 0;
    // The preferences' white-space option goes into the search, so stepping and fitting judge a
    // frame by the same setting.
    const UIDRef found = next ? FindNextOversetFrame(from, Ignore()) : FindPreviousOversetFrame(from, Ignore());
    // With nothing found the selection stays as it was and the answer is 0.
    return found.db ? SelectTextrimItem(found, 1) : int16(0);
}

// The concrete parts: the interface's slots, then the extension's hooks (see
// suites::SuiteSelectionExtension). Only the model change is heard.
class TextrimSuiteCSB : public CPMUnknown<ITextrimSuite> {
public:
    explicit TextrimSuiteCSB(IPMUnknown* boss) : CPMUnknown<ITextrimSuite>(boss) {}

    // The four empty hooks take no action and no part in this file overrides them; a part reacts
    // to a change through HandleSuiteDataChange alone.
    virtual void ExtensionHook1() {}
    virtual void ExtensionHook2() {}
    virtual void ExtensionHook3(void*, void*, void*) {}
    virtual void ExtensionHook4(void*, void*, void*, void*, void*) {}
    // A new vector is made on every call and no pointer to it is kept here, so it belongs to the
    // caller.
    virtual std::vector<PMIID>* GetObservedInterfaceIDs() { return new std::vector<PMIID>{textrim_ids::kFrameTagDataIID}; }
    // A done tag command in the selection's database whose items have the
    // same tag carrier as one of the frames the part works on.
    virtual void HandleSuiteDataChange(SelectionBroadcastData* data, ClassID theChange, void* message)
    {
        // The cast itself proves nothing about the message. The test below compares theChange
        // before it reads through note, so a notice of another kind is dropped without its message
        // being touched.
        auto* note = static_cast<SelectionNoticeMessage*>(message);
        if (!data || theChange != kCommandProcessedNotice || !note || !note->command ||
            note->protocol != textrim_ids::kFrameTagDataIID || note->command->GetCommandState() != ICommand::kDone)
            return;
        const UIDList* changed = note->command->GetItemList();
        // Taken from the selection at the time of the notice, not from when the extension was set
        // up.
        const UIDList mine = WatchedFrames();
        // A UID means something only within its database, so lists from two documents are not
        // compared: equal numbers there would be different items.
        if (!changed || changed->IsEmpty() || mine.IsEmpty() || changed->GetDataBase() != mine.GetDataBase())
            return;
        for (UID item : *changed) {
            // Carriers are compared and not the items themselves, because the command may name
            // another item than the selected one while both lead to the same tag. The carrier.db
            // test below matters too: two items without a carrier both give an empty UIDRef, which
            // would otherwise count as equal.
            const UIDRef carrier = CarrierOf(UIDRef(changed->GetDataBase(), item));
            for (UID frame : mine)
                if (carrier.db && CarrierOf(UIDRef(mine.GetDataBase(), frame)) == carrier) {
                    // One entry is enough to report the suite, so the search ends at the first
                    // match and a command on many frames adds it once.
                    data->Insert(kSuiteIID, nullptr);
                    return;
                }
        }
    }

protected:
    // The frames whose tag the part's answers depend on. An empty list means that no tag command
    // is reported for this part.
    virtual UIDList WatchedFrames() const = 0;
};

// ---- Selected page items --------------------------------------------------------

bool IsTextItem(IDataBase* db, UID item)
{
    // Text on a path has its story in IPathTextData, so an item for which GetTextrimStoryUID finds
    // none may still hold text.
    InterfacePtr<IPathTextData> path(db, item, IID_IPATHTEXTDATA);
    return GetTextrimStoryUID(db, item) != kInvalidUID || (path && path->GetStoryUID() != kInvalidUID);
}

// The text frames among the items, in order; a group's members (two or
// more) are searched the same way.
void CollectTextFrames(IDataBase* db, UID item, UIDList* out)
{
    // A graphic frame ends the search in this branch, with or without text: its own children are
    // not looked at.
    if (InterfacePtr<IGraphicFrameData>(db, item, IID_IGRAPHICFRAMEDATA)) {
        // An item reached twice, say by itself and through its group, is taken once. The tests for
        // exactly one frame and the fits rely on this.
        if (IsTextItem(db, item) && !out->Contains(item))
            out->Append(item);
        return;
    }
    InterfacePtr<IHierarchy> h(db, item, IID_IHIERARCHY);
    // An item with one child or none is left alone. A group of two groups with three text frames
    // each gives six frames, in child order.
    if (h && h->GetChildCount() >= 2)
        for (int32 i = 0; i < h->GetChildCount(); ++i)
            CollectTextFrames(db, h->GetChildUID(i), out);
}

// Serves selected page items. Frames() flattens groups into their text frames and is the base of
// every answer here, so a group that holds a single text frame behaves like that frame selected
// directly.
class TextrimSuiteLayoutCSB : public TextrimSuiteCSB {
public:
    explicit TextrimSuiteLayoutCSB(IPMUnknown* boss) : TextrimSuiteCSB(boss) {}

    // The settings are not looked at: one text frame is enough. The text and table parts are
    // stricter and ask NeedsTextrimFit.
    int16 CanFitSelection(const prm&) override { return !Frames().IsEmpty(); }
    int32 FitSelection(const prm& p, int32* status) override
    {
        // The settings are checked before any frame is handed over; an active step with increment
        // 0, for example, gives kNoActiveStep and leaves the text untouched.
        const int32 s = CheckTextrimSettings(p) ? FitTextrimFrames(Frames(), &p, Ignore()) : textrim_status::kNoActiveStep;
        // A caller that does not want the status may pass null.
        if (status)
            *status = s;
        return 0;
    }
    // Stepping needs one definite starting point, so none or two frames answer 0. A 1 does not
    // promise that another overset frame exists; that is known after the search.
    int16 CanGoToNextOverset() override { return Frames().Length() == 1; }
    // The test keeps GetRef(0) away from an empty list.
    int16 GoToNextOverset() override { return CanGoToNextOverset() ? GoToOverset(Frames().GetRef(0), true) : int16(0); }
    int16 CanGoToPreviousOverset() override { return CanGoToNextOverset(); }
    int16 GoToPreviousOverset() override
    {
        return CanGoToNextOverset() ? GoToOverset(Frames().GetRef(0), false) : int16(0);
    }
    // A null out asks only whether a valid tag is there, without copying it.
    int16 IsSelectionTagged() override { return GetSelectionTag(nullptr); }
    int16 GetSelectionTag(textrimslug* out) override
    {
        const UIDList frames = Frames();
        // Two selected frames answer 0 even if both are tagged, since one record could not speak
        // for both; HasTaggedSelection is the question for several frames.
        return frames.Length() == 1 && GetTextrimTag(frames.GetRef(0), out) ? 1 : 0;
    }
    int16 CanTagSelection() override { return !Frames().IsEmpty(); }
    // Setting and clearing share SetTags; a null record clears.
    int32 TagSelection(const textrimslug& tag) override { return SetTags(&tag); }
    int16 HasTaggedSelection() override
    {
        const UIDList frames = Frames();
        for (int32 i = frames.Length() - 1; i >= 0; --i)
            if (GetTextrimTag(frames.GetRef(i), nullptr))
                return 1;
        return 0;
    }
    int32 UntagSelection() override { return SetTags(nullptr); }
    int16 IsSelectionOverset(int16 ignore) override
    {
        const UIDList frames = Frames();
        for (int32 i = frames.Length() - 1; i >= 0; --i) {
            // One frame can give several threads, as the cells of a table in its text are threads
            // of their own. A frame that holds a table of three cells gives four keys, and one
            // overset cell is enough for a 1.
            std::vector<TextrimThreadKey> keys;
            CollectTextrimThreadKeys(frames.GetDataBase(), frames.At(i), &keys);
            for (const TextrimThreadKey& k : keys) {
                TextrimThread thread;
                // A key that no longer leads to a thread is passed over and does not count as
                // overset.
                if (GetTextrimThreadOfKey(frames.GetDataBase(), k, &thread) && IsTextOverset(thread, ignore))
                    return 1;
            }
        }
        return 0;
    }

protected:
    UIDList WatchedFrames() const override { return Frames(); }

private:
    UIDList Frames() const
    {
        const UIDList items = suites::LayoutSelectionItems(this);
        // The list takes its database from the selection, so GetRef gives complete references and
        // an empty list still knows its document.
        UIDList frames(items.GetDataBase());
        for (UID item : items)
            CollectTextFrames(items.GetDataBase(), item, &frames);
        return frames;
    }
    int32 SetTags(const textrimslug* tag) const
    {
        const UIDList frames = Frames();
        // An empty list does not reach the tag command; kNothingSelected goes back as the part's
        // result instead.
        return frames.IsEmpty() ? kNothingSelected : SetTextrimTag(frames, tag);
    }
};
CREATE_PMINTERFACE(TextrimSuiteLayoutCSB, kSuiteLayoutCSBImpl);

// ---- A text range ---------------------------------------------------------------

class TextrimSuiteTextCSB : public TextrimSuiteCSB {
public:
    explicit TextrimSuiteTextCSB(IPMUnknown* boss) : TextrimSuiteCSB(boss) {}

    int16 CanFitSelection(const prm& p) override
    {
        TextrimThread thread;
        // The thread is the main thread of the whole story, so a few selected characters stand for
        // all its text and not for themselves.
        return Thread(&thread) && NeedsTextrimFit(thread, &p, Ignore());
    }
    int32 FitSelection(const prm& p, int32* status) override
    {
        // This value survives when the story has no thread or the facade cannot be had, because s
        // is handed to the fit only if both exist.
        int32 s = kNothingSelected;
        TextrimThread thread;
        Utils<ITextrimFacade> facade;
        if (Thread(&thread) && facade)
            facade->FitTextrimThread(thread, &p, &s, Ignore(), nullptr, nullptr);
        if (status)
            *status = s;
        return 0;
    }
    // Says that the story has a frame to start from, not that an overset one will be found.
    int16 CanGoToNextOverset() override { return FirstFrame().db != nullptr; }
    int16 GoToNextOverset() override { return GoToOverset(FirstFrame(), true); }
    int16 CanGoToPreviousOverset() override { return CanGoToNextOverset(); }
    int16 GoToPreviousOverset() override { return GoToOverset(FirstFrame(), false); }
    int16 IsSelectionTagged() override { return GetSelectionTag(nullptr); }
    int16 GetSelectionTag(textrimslug* out) override
    {
        const UIDRef story = Story();
        return story.db && GetTextrimTagOfFrames(story, out) ? 1 : 0;
    }
    // Answers 1 without looking at the story; whether the tagging worked is known from the result
    // of TagSelection.
    int16 CanTagSelection() override { return 1; }
    int32 TagSelection(const textrimslug& tag) override { return SetTextrimTagOfFrames(Story(), &tag); }
    // A text selection has one story and so at most one tag to find, which makes the two questions
    // the same.
    int16 HasTaggedSelection() override { return IsSelectionTagged(); }
    int32 UntagSelection() override { return SetTextrimTagOfFrames(Story(), nullptr); }
    int16 IsSelectionOverset(int16 ignore) override
    {
        TextrimThread thread;
        return Thread(&thread) && IsTextOverset(thread, ignore) ? 1 : 0;
    }

protected:
    UIDList WatchedFrames() const override
    {
        // Text selected in a later frame of a threaded story still watches the frame at the
        // story's start, because the tag is kept through that one.
        const UIDRef frame = FirstFrame();
        return frame.db ? UIDList(frame) : UIDList();
    }

private:
    UIDRef Story() const
    {
        // QueryInterface returns a reference already added, which the InterfacePtr takes over and
        // releases.
        InterfacePtr<ITextTarget> target(static_cast<ITextTarget*>(QueryInterface(IID_ITEXTTARGET)));
        const UIDRef story = target ? target->GetTextModel() : UIDRef();
        // A story whose UID is no longer valid becomes an empty UIDRef, so callers need to test
        // only its database.
        return story.db && story.db->IsValidUID(story.uid) ? story : UIDRef();
    }
    bool Thread(TextrimThread* thread) const
    {
        const UIDRef story = Story();
        return story.db && GetTextrimMainThread(story.db, story.uid, thread);
    }
    // The frame that shows the start of the story.
    UIDRef FirstFrame() const
    {
        const UIDRef story = Story();
        return story.db ? GetTextrimTagItemOfFrames(story) : UIDRef();
    }
};
CREATE_PMINTERFACE(TextrimSuiteTextCSB, kSuiteTextCSBImpl);

// ---- Table cells ----------------------------------------------------------------

class TextrimSuiteTableCSB : public TextrimSuiteCSB {
public:
    explicit TextrimSuiteTableCSB(IPMUnknown* boss) : TextrimSuiteCSB(boss) {}

    int16 CanFitSelection(const prm& p) override
    {
        // The first cell that needs a fit settles the answer; the cells after it are not measured.
        for (const TextrimThread& t : CellThreads())
            if (NeedsTextrimFit(t, &p, Ignore()))
                return 1;
        return 0;
    }
    int32 FitSelection(const prm& p, int32* status) override
    {
        UIDRef table;
        const std::vector<int32> keys = CellKeys(&table);
        Utils<ITextrimFacade> facade;
        int32 s = kNothingSelected;
        // The status tells three cases apart: no cell or no facade keeps kNothingSelected,
        // unusable settings give kNoActiveStep, otherwise the facade's own status counts. The keys
        // are tested first because table is filled only when a table model was found.
        if (!keys.empty() && facade)
            s = CheckTextrimSettings(p) ? facade->FitTextrimThreads(table.db, table.uid, keys, &p, Ignore())
                                        : textrim_status::kNoActiveStep;
        if (status)
            *status = s;
        return 0;
    }
    int16 CanGoToNextOverset() override { return TableFrame().db != nullptr; }
    int16 GoToNextOverset() override { return GoToOverset(TableFrame(), true); }
    int16 CanGoToPreviousOverset() override { return CanGoToNextOverset(); }
    int16 GoToPreviousOverset() override { return GoToOverset(TableFrame(), false); }
    // This part offers no tags for cells: questions answer 0 and changes answer kFailure, which
    // stops the abstract part's sequence.
    int16 IsSelectionTagged() override { return 0; }
    int16 GetSelectionTag(textrimslug*) override { return 0; }
    int16 CanTagSelection() override { return 0; }
    int32 TagSelection(const textrimslug&) override { return kFailure; }
    int16 HasTaggedSelection() override { return 0; }
    int32 UntagSelection() override { return kFailure; }
    int16 IsSelectionOverset(int16 ignore) override
    {
        for (const TextrimThread& t : CellThreads())
            if (IsTextOverset(t, ignore))
                return 1;
        return 0;
    }

protected:
    UIDList WatchedFrames() const override
    {
        const UIDRef frame = TableFrame();
        return frame.db ? UIDList(frame) : UIDList();
    }

private:
    // The selected cells row by row, each once (covered positions skipped).
    std::vector<int32> CellKeys(UIDRef* tableRef) const
    {
        std::vector<int32> keys;
        InterfacePtr<ITableTarget> target(static_cast<ITableTarget*>(QueryInterface(IID_ITABLETARGET)));
        InterfacePtr<ITableModel> table(target ? target->QueryModel() : nullptr);
        // Leaves *tableRef as it was; callers recognise this case by the empty list.
        if (!table)
            return keys;
        *tableRef = UIDRef(::GetDataBase(table), ::GetUID(table));
        const GridArea area = target->GetRange();
        // A key is the cell's row times the column count plus its column: with 4 columns, row 2
        // and column 1 give 9. The keys therefore depend on the column count of this moment and
        // should not be kept across a change of the table.
        const int32 columns = table->GetColumnCount();
        // The range is cut to the body's rows and columns, with bottomRow and rightCol exclusive:
        // rows 0 to 5 asked of a table with 3 body rows visit 0, 1 and 2. The lower bound of 0
        // also keeps the keys from being negative, which the cast to uint32 in CellThreads needs.
        for (int32 r = std::max(0, area.topRow); r < std::min(area.bottomRow, table->GetBodyRowCount()); ++r)
            for (int32 c = std::max(0, area.leftCol); c < std::min(area.rightCol, columns); ++c)
                if (table->IsAnchor(r, c))
                    keys.push_back(r * columns + c);
        return keys;
    }
    std::vector<TextrimThread> CellThreads() const
    {
        UIDRef table;
        std::vector<TextrimThread> threads;
        for (int32 k : CellKeys(&table)) {
            TextrimThread t;
            if (GetTextrimThreadOfKey(table.db, {table.uid, uint32(k)}, &t))
                threads.push_back(t);
        }
        return threads;
    }
    UIDRef TableFrame() const
    {
        InterfacePtr<ITableTarget> target(static_cast<ITableTarget*>(QueryInterface(IID_ITABLETARGET)));
        InterfacePtr<ITableModel> table(target ? target->QueryModel() : nullptr);
        // The frame is looked up by the story the table stands in, since a table's own UID is not
        // that of a story.
        return table ? GetTextrimTagItemOfFrames(UIDRef(::GetDataBase(table), table->GetStoryUID())) : UIDRef();
    }
};
CREATE_PMINTERFACE(TextrimSuiteTableCSB, kSuiteTableCSBImpl);

using LayoutExt = suites::SuiteSelectionExtension<TextrimSuiteCSB, ITextrimSuite>;
// The template is built on the shared base class; its virtual calls reach the layout, text or
// table part, whichever sits on the same selection boss.
CREATE_PMINTERFACE(LayoutExt, kLayoutExtImpl);
// One extension class serves the three parts; the host knows them by their
// own implementation IDs.
class TextExt : public LayoutExt {
public:
    using LayoutExt::LayoutExt;
};
CREATE_PMINTERFACE(TextExt, kTextExtImpl);
class TableExt : public LayoutExt {
public:
    using LayoutExt::LayoutExt;
};
CREATE_PMINTERFACE(TableExt, kTableExtImpl);

}  // namespace

// Must name the same IDs as the CREATE_PMINTERFACE lines above. The abstract boss gets the suite
// alone, while a concrete boss gets its suite together with an extension; without the extension
// the suite would still answer, but a changed tag would no longer be reported.
void AddTextrimSuites(PlugInInfo& info)
{
    info.AddIn(kAbstractSelectionBoss, {{kSuiteIID, kSuiteASBImpl}});
    info.AddIn(kLayoutSelectionBoss, {{kSuiteIID, kSuiteLayoutCSBImpl}, {IID_ISELECTIONEXTENSION, kLayoutExtImpl}});
    info.AddIn(kTextSelectionBoss, {{kSuiteIID, kSuiteTextCSBImpl}, {IID_ISELECTIONEXTENSION, kTextExtImpl}});
    info.AddIn(kTableSelectionBoss, {{kSuiteIID, kSuiteTableCSBImpl}, {IID_ISELECTIONEXTENSION, kTableExtImpl}});
}
