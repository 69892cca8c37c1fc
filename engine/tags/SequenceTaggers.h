// The block taggers: a block of repeated entries (one entry per paragraph
// with tab-separated columns, or the rows of a table area) is cut into a
// grid of rows and cells, and one tagger tags the whole block in one step
// through the data-tag manager. The text suite's TagSequence and the table
// suite's TagCells call them inside their command sequence.
//
//   kind 1     the sequence tagger: in each row the key column's text is the
//              key of a copy of the link put on the target column;
//   kind 2     the auxiliary-key row tagger: the tagged cells of a row (the
//              placeholders) give their keys to the row's untagged cell in
//              the target column;
//   kind 3-7   the auxiliary-key column tagger: the placeholders of a column
//              give their keys to every untagged cell of it (kinds 4 to 7:
//              only rows 1 to 1, 2, 3 or 4).
//
// Design notes.
//  - A cell's text is [start, end) less one position when its delimiter is
//    not 0 (the tab, return or line break that closed it, 1 for a table
//    cell's end marker). A position inside a merged cell is the empty cell
//    {0, 0, 0}.
//  - On this host every table cell's text is a story of its own, so a cell of
//    a table grid names its story; a cell of a text grid names none and lies
//    in the story the tagger is given.
//  - One key-length limit, 64 characters (a link's key), for the key list and
//    its split: a key the list refuses is left out, and a list the split
//    refuses ends the tagger with an error before anything is tagged.
#pragma once

#include <string>

#include "engine/tags/LinkRecords.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/UIDRef.h"

class ITableModel;
class ITextModel;
struct GridArea;

struct tagGridCellRec {
    int32 start;
    int32 end;
    int32 delimiter;
    UID story;   // kInvalidUID: the tagger's story
};
struct tagGridRowRec {
    int32 cellCount;
    tagGridCellRec* cells;
};
struct tagGridRec {
    int32 rowCount;
    tagGridRowRec* rows;
};

constexpr int32 kAuxKeyMaxLength = 64;
constexpr int32 kKeyListCapacity = 65536;
constexpr int16 kTaggerNoMemory = 102;
// A key list that cannot be split into keys (an entry of more than 64
// characters).
constexpr int16 kTaggerKeyListRefused = -2;

// Every builder and tagger answers a non-zero status unchanged.
// The grid of [start, start + length) of the story: -1 without out-argument,
// 102 when memory runs out (no grid); 0 with no grid when a position's
// thread cannot be read (alerted).
int16 BuildTextTagGrid(ITextModel* model, int32 start, int32 length, tagGridRec** out, int16 status);
// The grid of a table area; no grid when a position holds no cell.
int16 BuildTableTagGrid(ITableModel* table, const GridArea& area, tagGridRec** out, int16 status);
void DisposeTagGrid(tagGridRec*& grid);

// Kinds as above; any other kind tags nothing and answers the status.
// Columns are cell indexes from 0; -1 (the row's last cell) for kind 1 only.
int16 RunSequenceTagger(ITextModel* model, tagGridRec* grid, const dbLinkRec* link, int32 kind, int32 first,
                        int32 second, int16 status);

// Narrows [*start, *start + *length) of the text by the trimming settings.
int32 TrimSequenceRange(const std::u16string& text, int32* start, int32* length, int16 trimWhiteSpace);
// Applies the key settings (prefix, suffix, kept characters) to the key.
void NormalizeAuxKey(StringPtr key);
// Adds the key to a ", "-separated list of `capacity` bytes; 1 when the key
// is in the list afterwards, 0 when it did not fit or is longer than 64.
int16 AddUniqueKeyToList(char* list, int32 capacity, int32* used, ConstStringPtr key);
// Stores the list's entries as Pascal strings one after the other in the
// handle: 0; -1 no list, no handle or no memory; otherwise 1 + the start
// index of the first entry longer than 64 characters, nothing stored.
int32 SplitKeyList(const char* list, int32 length, Handle handle);

// The taggers' alert texts; the suites add them to the plug-in's table.
struct PlugInInfo;
void AddSequenceTaggerStrings(PlugInInfo& info);
