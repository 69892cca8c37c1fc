// Document-wide scans and layer operations: which master spreads carry
// variable content (the linked-master list that a build collects and other
// plug-ins query until the run finishes), whether a master spread is in
// use, and layers created and found by name.
#pragma once

#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

class IDocument;

struct linkedMasterRec {
    PMString name;
    UID masterUID = kInvalidUID;
    int16 linked = 0;   // the master or a master it is based on carries variable content
};

// Creates a layer of that name unless one exists; *layer (may be null) is
// invalid first and receives the new layer. 0 created; the command's error;
// 1 without a document or name, for a name in use, or without a command.
ErrorCode CreateNamedLayer(IDocument* document, const PMString& name, UIDRef* layer);
// True when a layer of the document has exactly that name.
bool LayerExists(IDocument* document, const PMString& name);
// True when document pages use the master spread or a master it is based on.
bool IsMasterSpreadInUse(IDocument* document, UID masterSpread);
// Non-zero when some document page is based on the master spread that holds
// `page` (a master page, or the master spread itself), directly or through a
// master based on it; 0 for a page of a document spread.
int16 CollectRelatedMasterSpreads(IDocument* document, UID page);

// Empties and refills the linked-master list in master-spread order: a
// master is linked when an item on its pages has links (DocumentHasLinks)
// or is a control frame (DocumentHasLinkData), or a related master is
// linked; 0.
int16 CollectLinkedMasterSpreads(IDocument* document);
// The entry's linked value; 0 when the UID is not listed.
int16 GetMasterSpreadLinkFlag(const UID* masterSpread);
void ClearLinkedMasterSpreads();
int32 GetLinkedMasterSpreadCount();
const linkedMasterRec* GetLinkedMasterSpread(int32 index);

// Page items of the document's spreads that carry a copy-fit setting (the
// copy-fitting plug-in's answer) and links, frame or text
// (DocumentHasLinks); 0 without a database.
int32 CountLinkedTextrimFrames(IDocument* document);

