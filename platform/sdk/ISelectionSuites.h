// Selections and their suites. The active context's selection is an abstract
// selection (ISelectionManager): plug-ins add the abstract part of a suite to
// it and the concrete parts to the host's concrete selections (page items, a
// range of text, a cell area), and the abstract part reaches the concrete
// parts of what is selected now through ISelectionTarget. A concrete part
// finds what it acts on through its own object's target interface.
//
// A server host shows no layout: until a selection is set (host tests,
// scripts) there is no active selection, and every target answers nothing.
#pragma once

#include <utility>
#include <vector>

#include "HostIDs.h"
#include "ICommand.h"
#include "IPMUnknown.h"
#include "UIDRef.h"

class ITableModel;
class ITextModel;

// A cell area of a table: bottom and right are one past the last row and
// column.
struct GridArea {
    int32 topRow = 0, leftCol = 0, bottomRow = 0, rightCol = 0;
    int32 Rows() const { return bottomRow - topRow; }
    int32 Columns() const { return rightCol - leftCol; }
};

// On the abstract selection.
class ISelectionTarget : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ISELECTIONTARGET.v };
    // The concrete parts of the current selection that answer `iid`, each
    // AddRef'd for the caller, in the host's order (the layout part first).
    virtual std::vector<IPMUnknown*> QueryConcreteParts(PMIID iid) const = 0;
};

// On layout selections.
class ILayoutTarget : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ILAYOUTTARGET.v };
    // The selected page items. Option 1 of the first argument keeps items
    // that are locked; the second is not used by this host.
    virtual UIDList GetItemList(int32 keepLocked, int32 unused) const = 0;
};

// A text selection's focus: a range of one story.
class ITextFocus : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ITEXTFOCUS.v };
    virtual int32 GetStart() const = 0;
    virtual int32 GetLength() const = 0;
    // The story, AddRef'd; null when the focus has none.
    virtual ITextModel* QueryModel() const = 0;
};

// On text selections.
class ITextTarget : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ITEXTTARGET.v };
    // AddRef'd; null without a focus.
    virtual ITextFocus* QueryTextFocus() const = 0;
    virtual UIDRef GetTextModel() const = 0;
};

// On text selections: makes a range of a story the selection.
class ITextSelectionSuite : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ITEXTSELECTIONSUITE.v };
    enum { kReplace = 1 };
    virtual bool16 SetTextSelection(const UIDRef& story, int32 start, int32 end, int32 action, bool16 visible) = 0;
};

// On table selections.
class ITableTarget : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ITABLETARGET.v };
    virtual GridArea GetRange() const = 0;
    // AddRef'd; null without a table.
    virtual ITableModel* QueryModel() const = 0;
};

// What a notice to selection extensions carries: a list of interface IDs,
// with optional data, kept sorted by ID, to which each concrete part may add
// the suites that changed.
struct SelectionBroadcastData {
    std::vector<std::pair<PMIID, void*>> entries;
    bool Contains(PMIID iid) const
    {
        for (const auto& e : entries)
            if (e.first == iid)
                return true;
        return false;
    }
    void Insert(PMIID iid, void* data)
    {
        if (Contains(iid))
            return;
        auto at = entries.begin();
        while (at != entries.end() && at->first < iid)
            ++at;
        entries.insert(at, {iid, data});
    }
};
// The message of a kCommandProcessedNotice: the interface through which the
// command changed the objects, and the command.
struct SelectionNoticeMessage {
    PMIID protocol;
    ICommand* command;
};

// Added by plug-ins to concrete selections.
class ISelectionExtension : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ISELECTIONEXTENSION.v };
    virtual void Extension1(void* a, void* b, void* c) = 0;
    virtual void SelectionChanged(SelectionBroadcastData* data, ClassID theChange, void* message) = 0;
    virtual void Extension3(void* a, void* b, void* c, void* d, void* e, IPMUnknown* from) = 0;
    // A new list (the caller's) of the interfaces whose commands the part
    // wants to hear of; null for none.
    virtual std::vector<PMIID>* GetObservedInterfaces() = 0;
    virtual void Extension5() = 0;
    virtual void Extension6() = 0;
};

// Redraw of page items and of cells (what was marked is kept by the host).
class IItemInvalidator : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IITEMINVALIDATOR.v };
    virtual void Invalidate(const UIDList& items, int32 a, int32 b) = 0;
};
class ICellInvalidator : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ICELLINVALIDATOR.v };
    virtual void Invalidate(ITableModel* table, const GridArea& area, int32 a, int32 b) = 0;
};
// On the utilities (Utils<IInvalUtils>()).
class IInvalUtils : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IINVALUTILS.v };
    // AddRef'd; null when nothing is shown that could be redrawn.
    virtual IItemInvalidator* QueryItemInvalidator() const = 0;
    virtual ICellInvalidator* QueryCellInvalidator() const = 0;
};
