// What the rules plug-in offers on the host's objects besides its module: the
// rules tag record, the session's store of rules tags on page items and pages
// (IVXCVDataTagManager), and the frame selection suite through which a
// selection's frames are tagged (IVXCVSuiteFrame). The main plug-in has
// interfaces of the same names; these are the rules plug-in's own.
#pragma once

#include <cstddef>

#include "platform/mac/MacTypes.h"
#include "platform/sdk/IPMUnknown.h"
#include "platform/sdk/K2Vector.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"
#include "rules/RulesIDs.h"

class IDataBase;

// The rules tag of a page item or page (version 2, 588 bytes).
struct objectRuleSlugRec {
    int32 version;           // 2
    uint8 flag;              // kept as given
    uint8 setName[256];      // Pascal: the rule set to apply
    uint8 second[65];        // Pascal, at most 64 characters, kept as given
    uint8 third[256];        // Pascal, kept as given
    uint8 unused[2];
    int32 readStatus;        // on reading: 0 read, -1 the object has none
};
static_assert(sizeof(objectRuleSlugRec) == 588 && offsetof(objectRuleSlugRec, setName) == 5 &&
              offsetof(objectRuleSlugRec, third) == 326 && offsetof(objectRuleSlugRec, readStatus) == 584);

namespace rulebook {

// The store of rules tags: item 'WZKf' of the keyed blob in the frame tag
// data of page items and the page tag data of pages, kept under the module
// key ("Rules Module") through the plug-in's undoable set-data commands.
// Every operation answers 0 on success and 1 when the object cannot carry a
// tag or the store failed.
class IVXCVDataTagManager : public IPMUnknown {
public:
    enum { kDefaultIID = rules_ids::kDataTagManagerIID.v };
    // The block becomes the store's, whether it is stored or not.
    virtual int16 SetFrameRuleTagBlob(IDataBase* db, UID item, const char* key, Ptr block) = 0;
    // *block: a new block for the caller, null when the item has no tag.
    virtual int16 GetFrameRuleTagBlob(IDataBase* db, UID item, const char* key, Ptr* block) = 0;
    virtual int16 ClearFrameRuleTagBlob(IDataBase* db, UID item) = 0;
    virtual int16 SetPageRuleTagBlob(IDataBase* db, UID page, const char* key, Ptr block) = 0;
    virtual int16 GetPageRuleTagBlob(IDataBase* db, UID page, const char* key, Ptr* block) = 0;
    virtual int16 ClearPageRuleTagBlob(IDataBase* db, UID page) = 0;
};

// The frame suite on the host's abstract selection, with its concrete part on
// layout selections. Calls with a status answer a non-zero one at once where
// told; the tag calls work on the list they are given.
class IVXCVSuiteFrame : public IPMUnknown {
public:
    enum { kDefaultIID = rules_ids::kSuiteFrameIID.v };
    // 1 when any selected page item carries the rules frame tag data.
    virtual int16 HasTaggableFrames() = 0;
    // One set-data command over the selected items that carry the data, with
    // only the tag name in its record: their tag data is cleared. 1 when none.
    virtual int32 ClearFrameTagData(const PMString& name) = 0;
    virtual int16 CanTagFrames() = 0;
    // Adds each selected item's tag name that names does not hold yet.
    virtual void GetFrameTagNames(K2Vector<PMString>& names) = 0;
    // The selected items filtered by FilterTaggableItems; always 0.
    virtual int32 GetSelectedFrames(UIDList& frames, int16 keepGroups) = 0;
    // A copy of the record as every item's rules tag, in one undo step; the
    // store's failure (after its alert) is the answer.
    virtual int16 ApplyRuleTag(const UIDList& items, int16 flag, const objectRuleSlugRec* tag, int16 status) = 0;
    // The tag of the first item that has one (readStatus 0); readStatus -1
    // when none has.
    virtual int16 GetRuleTag(const UIDList& items, int16 flag, objectRuleSlugRec* tag, int16 status) = 0;
    virtual int16 ClearRuleTags(const UIDList& items, int16 flag, int16 status) = 0;
    // From the last item to the first: frames stay, and groups when
    // keepGroups is set; any other item gives way to the nearest frame above
    // it, or goes when there is none. A frame is listed once.
    virtual void FilterTaggableItems(UIDList& items, int16 keepGroups) = 0;
    // Removes every item that is no frame (the layout part's own test).
    virtual void RemoveUntaggableItems(UIDList& items) = 0;
};

}  // namespace rulebook
