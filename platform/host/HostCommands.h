// The host's own commands, and host-side calls that make and process them.
// Each call processes one command through the session's command processor,
// so interceptors see it, it joins the open command sequence (or is an undo
// step of its own), and a failure leaves the document as it was and answers
// the error (also left as the global error code).
//
// DoNotify of each announces the change (the command's class as change ID)
// on the document's subject, under IID_IHIERARCHY for structure, IID_ITEXTMODEL
// for text (also on the story's subject), IID_ILINKDATA and IID_IGEOMETRY.
#pragma once

#include <string>

#include "ModelSupport.h"
#include "platform/sdk/AttributeBossList.h"
#include "platform/sdk/HostIDs.h"

namespace host::cmds {

// Announces a change on the subject of `uid` (a document's root for most).
void AnnounceChange(IDataBase* db, UID uid, ClassID change, PMIID protocol, void* by);

// A frame on top of `parent` (a content spread layer or a group); *frame
// receives its UID.
ErrorCode NewFrame(IDataBase* db, UID parent, const PMRect& bounds, model::FrameKind kind, const std::u16string& text,
                   const std::string& linkPath, UID* frame);
// Deletes page items with everything in them (kDeleteCmdBoss over the list).
ErrorCode DeleteItems(const UIDList& items);
// Groups items of one parent into a new group at the place of the topmost.
ErrorCode GroupItems(const UIDList& items, UID* group, ClassID cls = kGroupItemBoss);
ErrorCode ReplaceText(IDataBase* db, UID story, int32 start, int32 length, const std::u16string& text);
// Sets a graphic frame's placed file; an empty path empties the frame.
ErrorCode SetLinkPath(IDataBase* db, UID frame, const std::string& path);
// A page at the end of the document, based on the first master: in a new
// spread, or at the end of `intoSpread` (a spread of the document).
ErrorCode NewPage(IDataBase* db, UID* page, UID intoSpread = kInvalidUID);
ErrorCode SetBounds(const UIDList& items, const PMRect& bounds);
// Applies the attributes to [start, start + length) of a story and removes
// the classes (kApplyTextAttrCmdBoss).
ErrorCode ApplyTextAttributes(const UIDRef& story, int32 start, int32 length, const AttributeBossList& apply,
                              const std::vector<ClassID>& remove = {});
// A table of rows x columns anchored in a story (kNewTableCmdBoss), its
// first headerRows rows header rows.
ErrorCode NewTable(IDataBase* db, UID story, int32 rows, int32 columns, UID* table, int32 headerRows = 0);
// Merges [top, bottom) x [left, right) of a table into its top-left cell
// (kMergeTableCellsCmdBoss).
ErrorCode MergeTableCells(const UIDRef& table, int32 top, int32 left, int32 bottom, int32 right);
// Applies attribute overrides to tables or cells (kApplyTableAttrCmdBoss).
ErrorCode ApplyTableAttributes(const UIDList& items, const AttributeBossList& list);
// Adds or removes a page-item adornment class (kAddPageItemAdornmentCmdBoss,
// kRemovePageItemAdornmentCmdBoss).
ErrorCode SetAdornment(const UIDList& items, ClassID adornment, bool add);

}  // namespace host::cmds
