// The group-picture plug-in's shell: its settings file "ZPX Montage.prf" (one
// record of 324 bytes, accepted only when all of it was read and it carries
// the signature "Montage" and version 8), the data interfaces its commands
// and page items carry, the utility interface IMontageUtils through which
// every placement, test, deletion and save goes, and the dispatch of its
// module requests.
#pragma once

#include "layout/montage/MontageIDs.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/IPMUnknown.h"
#include "platform/sdk/PMRect.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

struct ModuleMessage;
class ISpreadLayer;

// ---- Settings ------------------------------------------------------------------
namespace montage_prefs {
constexpr int32 kSize = 324;
constexpr int32 kVersion = 8;
}  // namespace montage_prefs

struct MontagePrefs {
    bool placeImportEnabled;
    bool replacePlacedMontage;
    int16 defaultFrameAction;
    bool defaultGroupWithFrame;
    bool copyDocumentInfo;
    int32 defaultArrangement;
    bool followFrameRotation;
    bool includeLockedItems;
    bool includeHiddenItems;
    bool flattenMasterItems;
};
// The fields of the record as it stands.
MontagePrefs GetMontagePrefs();
int32 ReadMontagePrefs();
int32 WriteMontagePrefs();

void StartMontagePlugIn();
void StopMontagePlugIn();
int32 DispatchMontageMessage(ModuleMessage* message);

// The page pageIndex (from 0, over the document's page list): its spread's
// index and its index inside that spread.
bool FindPageInSpreads(const UIDRef& document, int32 pageIndex, int32* spreadIndex, int32* pageInSpread);

// ---- Data interfaces -----------------------------------------------------------------

class IMontageFileData : public IPMUnknown {
public:
    virtual void Set(const IDFile& file) = 0;
    virtual const IDFile& Get() const = 0;
};

class IMontageNameData : public IPMUnknown {
public:
    virtual void Set(const PMString& name) = 0;
    virtual const PMString& Get() const = 0;
};

class IMontageItemData : public IPMUnknown {
public:
    virtual void Set(const UIDRef& item) = 0;
    virtual UIDRef Get() const = 0;
};

class IMontagePointData : public IPMUnknown {
public:
    virtual void Set(const PMPoint& point) = 0;
    virtual PMPoint Get() const = 0;
};

// One number (has-point, arrangement, frame action, group-with-frame, text
// offset, text length, page).
class IMontageIntData : public IPMUnknown {
public:
    virtual void Set(int32 value) = 0;
    virtual int32 Get() const = 0;
};

// ---- IMontageUtils ---------------------------------------------------------------------

class IMontageUtils : public IPMUnknown {
public:
    enum { kDefaultIID = montage_ids::kUtilsIID.v };
    virtual ErrorCode PlaceMontageInFrame(const UIDRef* document, UIDRef* frame, const PMReal* x, const PMReal* y,
                                          const IDFile* file, int16 frameAction, bool groupWithFrame,
                                          int16 arrangement, int32 textOffset, int32 textLength, int32 page) = 0;
    virtual ErrorCode PlaceMontageFromMaster(const UIDRef* document, UIDRef* frame, const PMReal* x, const PMReal* y,
                                             const PMString* name, int16 frameAction, bool groupWithFrame,
                                             int16 arrangement, int32 textOffset, int32 textLength) = 0;
    virtual ErrorCode IsMontageItem(const UIDRef* frame, bool* placed, bool* remove) = 0;
    virtual ErrorCode DeleteMontageItem(const UIDRef* frame) = 0;
    virtual ErrorCode SaveMontageFile(const UIDList* items, const IDFile* file) = 0;
    virtual ErrorCode SaveMontageMaster(const UIDList* items, const PMString* name) = 0;
    virtual UID GetPlacedMontageUID(const UIDRef& frame) = 0;
    virtual int16 SetPlacedMontageUID(const UIDRef& frame, UID picture) = 0;
    // The spread layer of the active layer on the spread (0: the first); null
    // without one.
    virtual ISpreadLayer* QueryMontageSpreadLayer(const UIDRef* document, UID spread) = 0;
    virtual bool HasMontageMaster(const UIDRef* document, const PMString* name) = 0;
    virtual int16 SetMontageOwner(const UIDRef& picture, UID frame) = 0;
    virtual bool IsMontageSource(const UIDRef& item) = 0;
    virtual bool IsMontageOwnedBy(const UIDRef& picture, UID frame) = 0;
};

// Saves the items as a group-picture file (a valid path) or as the master
// spread of that name in their own document.
ErrorCode SaveMontageDocument(const UIDList& items, const IDFile& file, const PMString& name);

// ---- Geometry helpers shared by saving and importing -----------------------------------
// Path bounds in pasteboard coordinates; false without geometry.
bool PasteboardBounds(const UIDRef& item, PMRect* bounds);
// Moves the item by (dx, dy) in pasteboard coordinates; turns it by the angle
// (degrees, the host's sense) about a pasteboard point.
ErrorCode MoveItem(const UIDRef& item, PMReal dx, PMReal dy);
ErrorCode TurnItem(const UIDRef& item, PMReal degrees, const PMPoint& centre);
// The page items on a page of a spread (the page itself and the pasteboard's
// items left out).
UIDList ItemsOnSpreadPage(IDataBase* db, UID spread, int32 pageInSpread);
// Copies the items into the spread layer (of any document); the copies, empty
// when the copy failed.
UIDList CopyItemsToLayer(const UIDList& items, const UIDRef& layer);
// Groups the items (one parent); the group, or kInvalidUID.
UID GroupMontageItems(const UIDList& items);
ErrorCode DeleteMontageItems(const UIDList& items);

// ---- Selection suites -------------------------------------------------------------------
// Interactive placing and saving on the current selection. The abstract part
// answers a query true when any concrete part does and carries an action out
// through each; the layout part acts on the selected items (its target the
// first of them), the text part on the frame of the selected text at the
// selection's range. Choosers and dialogs that a server does not show end an
// action without a change.
class IMontageSuite : public IPMUnknown {
public:
    enum { kDefaultIID = montage_ids::kSuiteIID.v };
    virtual bool16 CanImportWithDialog() = 0;
    virtual void ImportWithDialog() = 0;
    virtual bool16 CanImportNamed() = 0;
    virtual void ImportNamed() = 0;
    virtual bool16 CanSaveWithDialog() = 0;
    virtual void SaveWithDialog() = 0;
    virtual bool16 CanSaveAsMaster() = 0;
    virtual void SaveAsMaster() = 0;
    virtual void NoteTargetFrame() = 0;
};

// The view resources of the name dialog and of the replace confirmation.
namespace montage_ids {
constexpr int32 kNameDialogResource = 252;
constexpr int32 kReplaceDialogResource = 253;
}  // namespace montage_ids

struct PlugInInfo;
void AddMontageSuites(PlugInInfo& info);

// The document's place observer watches for the item the place provider
// made (kInvalidUID: none) to be put into a frame.
void WatchPlacedMontage(IDataBase* db, UID made);
