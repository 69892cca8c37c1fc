// The host's one selection and its objects (Selections.h).
//
// Invariants: the objects exist exactly while a selection is set; the
// abstract selection lists its concrete parts layout first; every target reads
// the one State, so a SetTextSelection is seen at once by all of them; a
// concrete part holds every plug-in's selection extension, each told of a
// notice in the order the plug-ins added them.
#include "Selections.h"

#include <memory>

#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/ISelectionUtils.h"
#include "platform/sdk/ITableModel.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/ObjectModel.h"

namespace host {
// Keeps one selection as plain state and builds from it the objects through which plug-ins see it.
// Each Select call replaces the whole state and then calls Build, in that order, because Build
// reads the state to decide which parts exist. The targets and the text focus hold no copy but
// read the shared state when asked, and the text suite writes to it. Processed commands travel
// from NoteProcessedCommand to the extensions on the parts, while redraw requests gather in a list
// until it is cleared.
void DefineSelectionClasses();
}

namespace {

using host::selection::State;

// One reference to each object of the current selection; an empty pointer means that part is not
// selected. Assigning a fresh Objects releases the former set.
struct Objects {
    InterfacePtr<IPMUnknown> manager, layout, text, table;
};

State& TheState()
{
    static State s;
    return s;
}
Objects& TheObjects()
{
    static Objects o;
    return o;
}
// Outlives a change of selection: Build leaves the list alone, and only Clear and
// ClearInvalidations empty it.
std::vector<host::selection::Invalidation>& TheInvalidations()
{
    static std::vector<host::selection::Invalidation> v;
    return v;
}
SelectionBroadcastData& TheNoticeData()
{
    static SelectionBroadcastData d;
    return d;
}

// A text selection, or a text range inside a selected table.
bool HasTextFocus()
{
    const State& s = TheState();
    // SelectCells without a cell story leaves story at kInvalidUID, so the table part then gives
    // no text focus and refuses SetTextSelection.
    return s.kind == State::kText || (s.kind == State::kCells && s.story != kInvalidUID);
}

// Made through the interface every object of the class answers.
InterfacePtr<IPMUnknown> Make(ClassID cls, PMIID iid) { return InterfacePtr<IPMUnknown>(CreateObject(cls, iid)); }

// Drops the objects and the notice of the former selection first, so that neither outlives it,
// then makes the manager and the parts the new state calls for. With kNone it stops after the
// clearing.
void Build()
{
    Objects& o = TheObjects();
    o = Objects{};
    TheNoticeData() = SelectionBroadcastData{};
    const State& s = TheState();
    if (s.kind == State::kNone)
        return;
    o.manager = Make(kAbstractSelectionBoss, IID_ISELECTIONMANAGER);
    // SelectText stores the frame in items, so a text selection with a frame gets a layout part
    // and a text part, and one without a frame gets the text part alone.
    if (s.kind == State::kItems || (s.kind == State::kText && !s.items.empty()))
        o.layout = Make(kLayoutSelectionBoss, IID_ILAYOUTTARGET);
    if (s.kind == State::kText)
        o.text = Make(kTextSelectionBoss, IID_ITEXTTARGET);
    if (s.kind == State::kCells)
        o.table = Make(kTableSelectionBoss, IID_ITABLETARGET);
}

// Every plug-in's extension on a concrete part, in the order the plug-ins
// added them; each finds its own suite on the part.
std::vector<InterfacePtr<ISelectionExtension>> ExtensionsOf(const IPMUnknown* part)
{
    // QueryInterface could hand back one extension at most, while several plug-ins may have added
    // theirs under the same IID, so the member list is walked instead. A part without a boss gives
    // an empty list.
    std::vector<InterfacePtr<ISelectionExtension>> out;
    if (const HostObject* boss = hostsdk::BossOf(part))
        for (const HostObject::Member& m : boss->Members())
            if (m.iid == IID_ISELECTIONEXTENSION && m.instance) {
                // InterfacePtr takes over a reference without adding one, as it does with the
                // result of CreateObject. Without this AddRef, its release would drop a reference
                // that belongs to the boss.
                m.instance->AddRef();
                out.emplace_back(static_cast<ISelectionExtension*>(m.instance));
            }
    return out;
}

class SelectionManagerImpl : public CPMUnknown<ISelectionManager> {
public:
    explicit SelectionManagerImpl(IPMUnknown* boss) : CPMUnknown<ISelectionManager>(boss) {}
    // Clear also drops the host's own reference to this manager, so afterwards the object lives
    // only through references held elsewhere, such as the one a caller got from QueryActive.
    void DeselectAll() override { host::selection::Clear(); }
};
CREATE_PMINTERFACE(SelectionManagerImpl, kSelectionManagerImpl);

class SelectionTargetImpl : public CPMUnknown<ISelectionTarget> {
public:
    explicit SelectionTargetImpl(IPMUnknown* boss) : CPMUnknown<ISelectionTarget>(boss) {}
    std::vector<IPMUnknown*> QueryConcreteParts(PMIID iid) const override
    {
        std::vector<IPMUnknown*> parts;
        const Objects& o = TheObjects();
        // A part that does not answer iid is skipped, so the result can be empty. Each pointer
        // carries the reference QueryInterface added, which the caller has to release. For text in
        // a frame, IID_ITEXTTARGET gives one entry, from the text part.
        for (const InterfacePtr<IPMUnknown>* part : {&o.layout, &o.text, &o.table})
            if (part->get())
                if (IPMUnknown* p = (*part)->QueryInterface(iid))
                    parts.push_back(p);
        return parts;
    }
};
CREATE_PMINTERFACE(SelectionTargetImpl, kSelectionTargetImpl);

class LayoutTargetImpl : public CPMUnknown<ILayoutTarget> {
public:
    explicit LayoutTargetImpl(IPMUnknown* boss) : CPMUnknown<ILayoutTarget>(boss) {}
    // Both arguments are ignored. For a text selection the list holds the frame given to
    // SelectText, since that is what items then contains.
    UIDList GetItemList(int32, int32) const override
    {
        UIDList list(TheState().db);
        for (UID uid : TheState().items)
            list.Append(uid);
        return list;
    }
};
CREATE_PMINTERFACE(LayoutTargetImpl, kLayoutTargetImpl);

class TextFocusImpl : public CPMUnknown<ITextFocus> {
public:
    explicit TextFocusImpl(IPMUnknown* boss) : CPMUnknown<ITextFocus>(boss) {}
    int32 GetStart() const override { return TheState().start; }
    int32 GetLength() const override { return TheState().length; }
    ITextModel* QueryModel() const override
    {
        const State& s = TheState();
        // The state keeps only a UID, and the story may be deleted while it is selected, so
        // validity is tested at each call and not just when the selection is set.
        if (!s.db || s.story == kInvalidUID || !s.db->IsValidUID(s.story))
            return nullptr;
        return static_cast<ITextModel*>(s.db->Instantiate(s.story, IID_ITEXTMODEL));
    }
};
CREATE_PMINTERFACE(TextFocusImpl, kTextFocusImpl);

class TextTargetImpl : public CPMUnknown<ITextTarget> {
public:
    explicit TextTargetImpl(IPMUnknown* boss) : CPMUnknown<ITextTarget>(boss) {}
    ITextFocus* QueryTextFocus() const override
    {
        // Each call makes a new focus object, but all of them read the shared state, so one
        // obtained earlier also shows a range set later.
        return HasTextFocus() ? static_cast<ITextFocus*>(CreateObject(kTextFocusBoss, IID_ITEXTFOCUS)) : nullptr;
    }
    // Not tied to HasTextFocus: for cells without a cell story the result has the database but
    // kInvalidUID as its UID.
    UIDRef GetTextModel() const override { return UIDRef(TheState().db, TheState().story); }
};
CREATE_PMINTERFACE(TextTargetImpl, kTextTargetImpl);

class TextSelectionSuiteImpl : public CPMUnknown<ITextSelectionSuite> {
public:
    explicit TextSelectionSuiteImpl(IPMUnknown* boss) : CPMUnknown<ITextSelectionSuite>(boss) {}
    bool16 SetTextSelection(const UIDRef& story, int32 start, int32 end, int32, bool16) override
    {
        State& s = TheState();
        // The range can move only within the story that already has the focus; a request for
        // another story returns false and changes nothing. The parts are not rebuilt, so their
        // objects and the last notice stay.
        if (!HasTextFocus() || story.db != s.db || story.uid != s.story)
            return false;
        s.start = start < 0 ? 0 : start;
        // The end is exclusive and is compared with the clamped start: -2 to 5 gives start 0 and
        // length 5, while 7 to 3 gives an empty range at 7.
        s.length = end > s.start ? end - s.start : 0;
        return true;
    }
};
CREATE_PMINTERFACE(TextSelectionSuiteImpl, kTextSelectionSuiteImpl);

class TableTargetImpl : public CPMUnknown<ITableTarget> {
public:
    explicit TableTargetImpl(IPMUnknown* boss) : CPMUnknown<ITableTarget>(boss) {}
    GridArea GetRange() const override { return TheState().area; }
    ITableModel* QueryModel() const override
    {
        const State& s = TheState();
        // As with the story, the table's UID is tested at each call because the table may have
        // gone since it was selected.
        if (!s.db || s.table == kInvalidUID || !s.db->IsValidUID(s.table))
            return nullptr;
        return static_cast<ITableModel*>(s.db->Instantiate(s.table, IID_ITABLEMODEL));
    }
};
CREATE_PMINTERFACE(TableTargetImpl, kTableTargetImpl);

class ItemInvalidatorImpl : public CPMUnknown<IItemInvalidator> {
public:
    explicit ItemInvalidatorImpl(IPMUnknown* boss) : CPMUnknown<IItemInvalidator>(boss) {}
    void Invalidate(const UIDList& items, int32, int32) override
    {
        host::selection::Invalidation i;
        i.items.assign(items.begin(), items.end());
        TheInvalidations().push_back(i);
    }
};
CREATE_PMINTERFACE(ItemInvalidatorImpl, kItemInvalidatorImpl);

class CellInvalidatorImpl : public CPMUnknown<ICellInvalidator> {
public:
    explicit CellInvalidatorImpl(IPMUnknown* boss) : CPMUnknown<ICellInvalidator>(boss) {}
    void Invalidate(ITableModel* table, const GridArea& area, int32, int32) override
    {
        host::selection::Invalidation i;
        i.cells = true;
        // A request without a table is still recorded, with kInvalidUID in its place.
        i.table = table ? GetUID(table) : kInvalidUID;
        i.area = area;
        TheInvalidations().push_back(i);
    }
};
CREATE_PMINTERFACE(CellInvalidatorImpl, kCellInvalidatorImpl);

// Something can be redrawn only while a view shows a selection.
class InvalUtilsImpl : public CPMUnknown<IInvalUtils> {
public:
    explicit InvalUtilsImpl(IPMUnknown* boss) : CPMUnknown<IInvalUtils>(boss) {}
    IItemInvalidator* QueryItemInvalidator() const override
    {
        return TheState().kind == State::kNone
                   ? nullptr
                   : static_cast<IItemInvalidator*>(CreateObject(kInvalidatorBoss, IID_IITEMINVALIDATOR));
    }
    ICellInvalidator* QueryCellInvalidator() const override
    {
        return TheState().kind == State::kNone
                   ? nullptr
                   : static_cast<ICellInvalidator*>(CreateObject(kInvalidatorBoss, IID_ICELLINVALIDATOR));
    }
};
CREATE_PMINTERFACE(InvalUtilsImpl, kInvalUtilsImpl);

}  // namespace

namespace host::selection {

void SelectItems(IDataBase* db, const std::vector<UID>& items)
{
    // Starting from a default State clears what the former selection set. A story left over from a
    // text selection, for instance, would otherwise remain beside the new kind. An empty item list
    // still counts as a selection and gets a layout part.
    State s;
    s.kind = State::kItems;
    s.db = db;
    s.items = items;
    TheState() = s;
    Build();
}

// The range is stored as given; SelectUtilsImpl clamps negative values before it calls.
void SelectText(IDataBase* db, UID story, int32 start, int32 length, UID frame)
{
    State s;
    s.kind = State::kText;
    s.db = db;
    s.story = story;
    s.start = start;
    s.length = length;
    if (frame != kInvalidUID)
        s.items.push_back(frame);
    TheState() = s;
    Build();
}

void SelectCells(IDataBase* db, UID table, const GridArea& area, UID cellStory, int32 start, int32 length)
{
    State s;
    s.kind = State::kCells;
    s.db = db;
    s.table = table;
    s.area = area;
    // A valid cell story is what makes HasTextFocus true for a table, and with it the text target
    // and text suite on the table part.
    s.story = cellStory;
    s.start = start;
    s.length = length;
    TheState() = s;
    Build();
}

// Goes further than a new selection does, since it also empties the list of redraws.
void Clear()
{
    TheState() = State{};
    TheObjects() = Objects{};
    TheNoticeData() = SelectionBroadcastData{};
    TheInvalidations().clear();
}

const State& Current() { return TheState(); }

ISelectionManager* QueryActive()
{
    const Objects& o = TheObjects();
    return o.manager ? static_cast<ISelectionManager*>(o.manager->QueryInterface(IID_ISELECTIONMANAGER)) : nullptr;
}

const std::vector<Invalidation>& Invalidations() { return TheInvalidations(); }
void ClearInvalidations() { TheInvalidations().clear(); }

void NoteViewsInvalidated(IDataBase* document)
{
    Invalidation i;
    // Neither items nor cells are filled in; a set views field is what tells this entry from the
    // other two kinds.
    i.views = document;
    TheInvalidations().push_back(i);
}

void NoteProcessedCommand(ICommand* cmd)
{
    if (!cmd || !TheObjects().manager)
        return;
    // The copy adds a reference to each part, so the parts being walked stay alive even if Build
    // or Clear empties the shared set meanwhile.
    const Objects o = TheObjects();   // a part may change the selection while told
    SelectionBroadcastData data;      // one notice: every extension adds to it
    for (const InterfacePtr<IPMUnknown>* part : {&o.layout, &o.text, &o.table}) {
        if (!part->get())
            continue;
        for (const InterfacePtr<ISelectionExtension>& ext : ExtensionsOf(part->get())) {
            // The extension hands over a heap-allocated vector, which the unique_ptr deletes; null
            // means it observes nothing.
            std::unique_ptr<std::vector<PMIID>> observed(ext->GetObservedInterfaces());
            if (!observed)
                continue;
            // An extension is told once for each observed interface the command carries, so two
            // matches mean two calls, each naming its IID in the message.
            for (PMIID iid : *observed) {
                InterfacePtr<IPMUnknown> carried(cmd->QueryInterface(iid));
                if (!carried)
                    continue;
                SelectionNoticeMessage message{iid, cmd};
                ext->SelectionChanged(&data, kCommandProcessedNotice, &message);
            }
        }
    }
    // A command for which no extension added an entry leaves the earlier notice data in place.
    if (!data.entries.empty())
        TheNoticeData() = data;
}

const SelectionBroadcastData& LastNoticeData() { return TheNoticeData(); }

}  // namespace host::selection

namespace host {
void DefineSelectionClasses()
{
    using hostsdk::DefineClass;
    // Several plug-ins add an extension to the same concrete part.
    hostsdk::KeepEveryAddIn(IID_ISELECTIONEXTENSION);
    DefineClass({kAbstractSelectionBoss, kInvalidClass,
                 {{IID_ISELECTIONMANAGER, kSelectionManagerImpl}, {IID_ISELECTIONTARGET, kSelectionTargetImpl}}});
    DefineClass({kLayoutSelectionBoss, kInvalidClass, {{IID_ILAYOUTTARGET, kLayoutTargetImpl}}});
    DefineClass({kTextSelectionBoss, kInvalidClass,
                 {{IID_ITEXTTARGET, kTextTargetImpl}, {IID_ITEXTSELECTIONSUITE, kTextSelectionSuiteImpl}}});
    // The table part repeats the text target and text suite so that a text range inside a cell is
    // reached through the same interfaces as one in a plain story.
    DefineClass({kTableSelectionBoss, kInvalidClass,
                 {{IID_ITABLETARGET, kTableTargetImpl},
                  {IID_ITEXTTARGET, kTextTargetImpl},
                  {IID_ITEXTSELECTIONSUITE, kTextSelectionSuiteImpl}}});
    DefineClass({kTextFocusBoss, kInvalidClass, {{IID_ITEXTFOCUS, kTextFocusImpl}}});
    DefineClass({kInvalidatorBoss, kInvalidClass,
                 {{IID_IITEMINVALIDATOR, kItemInvalidatorImpl}, {IID_ICELLINVALIDATOR, kCellInvalidatorImpl}}});
    DefineClass({kUtilsBoss, kInvalidClass, {{IID_IINVALUTILS, kInvalUtilsImpl}}, true});
}
}  // namespace host
