// The host's one selection, which tests and scripts set: page items of a
// document, a range of a story (with the frame that shows it), or a cell area
// of a table. While one is set, the active context has an abstract selection
// (ISelectionManager) whose target answers the concrete parts of what is
// selected; with none set there is no active selection at all, as on a
// server. The host also keeps what plug-ins marked for redraw and what the
// last notice of a processed command put into its broadcast data.
#pragma once

#include <vector>

#include "platform/sdk/ISelectionSuites.h"

class ICommand;
class ISelectionManager;

namespace host::selection {

void SelectItems(IDataBase* db, const std::vector<UID>& items);
// `frame`, when given, is selected in the layout too (a text selection in a
// frame offers the layout's suites as well).
void SelectText(IDataBase* db, UID story, int32 start, int32 length, UID frame = kInvalidUID);
// `cellStory`, when given, is the story of a cell in which a text range is
// selected too (the text focus inside a table).
void SelectCells(IDataBase* db, UID table, const GridArea& area, UID cellStory = kInvalidUID, int32 start = 0,
                 int32 length = 0);
void Clear();

// What is selected now (the text range follows SetTextSelection).
struct State {
    enum Kind { kNone, kItems, kText, kCells } kind = kNone;
    IDataBase* db = nullptr;
    std::vector<UID> items;
    UID story = kInvalidUID;
    int32 start = 0, length = 0;
    UID table = kInvalidUID;
    GridArea area;
};
const State& Current();

// The active selection, AddRef'd; null when nothing is set.
ISelectionManager* QueryActive();

// Redraws asked for since the last ClearInvalidations.
struct Invalidation {
    bool cells = false;
    std::vector<UID> items;   // page items
    UID table = kInvalidUID;  // cells
    GridArea area;
    IDataBase* views = nullptr;   // every view of this document
};
const std::vector<Invalidation>& Invalidations();
void ClearInvalidations();
void NoteViewsInvalidated(IDataBase* document);

// Called by the command processor when a command is done: the concrete parts'
// extensions (every plug-in's, part by part, layout first) that observe an
// interface the command carries are told, all adding to one broadcast data.
void NoteProcessedCommand(ICommand* cmd);
// The broadcast data of the last notice that any extension added to, since
// the selection was set.
const SelectionBroadcastData& LastNoticeData();

}  // namespace host::selection
