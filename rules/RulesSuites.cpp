// The rules plug-in's frame selection suite (see RulesSuites.h): an abstract
// part on the host's abstract selection and a concrete part on layout
// selections, on the common skeleton (common/SelectionSuites.h) and the
// shared frame-suite slots (common/FrameSuiteSlots.h) under this plug-in's
// IDs. The rules tags themselves go through the session's tag manager
// (RuleTags.cpp); the suite's selection extension reports the suite changed
// when a set-data command changed the tag data of a selected item.
#include "rules/RulesSuites.h"

#include "common/FrameSuiteSlots.h"
#include "common/SelectionSuites.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IPlugIn.h"
#include "rules/RulesEngine.h"
#include "rules/RulesIDs.h"
#include "rules/RulesShell.h"

namespace {

using namespace rules_ids;
using rulebook::IVXCVSuiteFrame;

template <class R, class F>
R Process(const IPMUnknown* self, F call)
{
    return suites::Process<IVXCVSuiteFrame, R>(self, kSuiteFrameIID, call);
}

// The shared slots, then the rules tags'.
class VXCVSuiteFrameASB : public suites::FrameSuiteASB<IVXCVSuiteFrame> {
public:
    explicit VXCVSuiteFrameASB(IPMUnknown* boss) : FrameSuiteASB(boss) {}
    int16 ApplyRuleTag(const UIDList& items, int16 flag, const objectRuleSlugRec* tag, int16 status) override
    {
        return Process<int16>(this, [&](IVXCVSuiteFrame* s) { return s->ApplyRuleTag(items, flag, tag, status); });
    }
    int16 GetRuleTag(const UIDList& items, int16 flag, objectRuleSlugRec* tag, int16 status) override
    {
        return Process<int16>(this, [&](IVXCVSuiteFrame* s) { return s->GetRuleTag(items, flag, tag, status); });
    }
    int16 ClearRuleTags(const UIDList& items, int16 flag, int16 status) override
    {
        return Process<int16>(this, [&](IVXCVSuiteFrame* s) { return s->ClearRuleTags(items, flag, status); });
    }
    void FilterTaggableItems(UIDList& items, int16 keepGroups) override
    {
        suites::Each<IVXCVSuiteFrame>(this, kSuiteFrameIID,
                                      [&](IVXCVSuiteFrame* s) { s->FilterTaggableItems(items, keepGroups); });
    }
    void RemoveUntaggableItems(UIDList& items) override
    {
        suites::Each<IVXCVSuiteFrame>(this, kSuiteFrameIID, [&](IVXCVSuiteFrame* s) { s->RemoveUntaggableItems(items); });
    }
};
CREATE_PMINTERFACE(VXCVSuiteFrameASB, kSuiteFrameASBImpl);

bool IsFrame(IDataBase* db, UID uid) { return db && db->IsValidUID(uid) && db->GetClass(uid) == kSplineItemBoss; }
bool IsGroup(IDataBase* db, UID uid) { return db && db->IsValidUID(uid) && db->GetClass(uid) == kGroupItemBoss; }

// The nearest frame above the item; kInvalidUID when none.
UID FrameAbove(IDataBase* db, UID uid)
{
    InterfacePtr<IHierarchy> h(db, uid, IID_IHIERARCHY);
    for (UID at = h ? h->GetParentUID() : kInvalidUID; at != kInvalidUID;) {
        if (IsFrame(db, at))
            return at;
        InterfacePtr<IHierarchy> up(db, at, IID_IHIERARCHY);
        at = up ? up->GetParentUID() : kInvalidUID;
    }
    return kInvalidUID;
}

// The shared slots on the items the derived part selects, then the rules
// tags'; its selected frames are the taggable items.
class VXCVSuiteFrameCSB
    : public suites::FrameSuiteCSB<IVXCVSuiteFrame, PluginFrameTagTraits<kFrameTagDataIID, kFrameTagSetDataCmdBoss>> {
public:
    explicit VXCVSuiteFrameCSB(IPMUnknown* boss) : FrameSuiteCSB(boss) {}

    void TakeFrames(UIDList& items, int16 keepGroups) override { FilterTaggableItems(items, keepGroups); }
    int16 ApplyRuleTag(const UIDList& items, int16, const objectRuleSlugRec* tag, int16 status) override
    {
        if (status != 0)
            return status;
        if (!tag)
            return kRulesRefused;
        objectRuleSlugRec copy = *tag;
        int16 answer = 0;
        for (UID uid : items)
            if (const int16 stored = StoreFrameRuleTag(items.GetDataBase(), uid, reinterpret_cast<const uint8*>(&copy));
                stored != 0 && answer == 0)
                answer = stored;
        return answer;
    }
    int16 GetRuleTag(const UIDList& items, int16, objectRuleSlugRec* tag, int16 status) override
    {
        if (!tag)
            return status;
        tag->readStatus = -1;
        for (UID uid : items) {
            objectRuleSlugRec read;
            if (ReadFrameRuleTag(items.GetDataBase(), uid, reinterpret_cast<uint8*>(&read)) == 0 &&
                read.readStatus == 0) {
                *tag = read;
                break;
            }
        }
        return status;
    }
    int16 ClearRuleTags(const UIDList& items, int16, int16 status) override
    {
        for (UID uid : items)
            RemoveFrameRuleTag(items.GetDataBase(), uid);
        return status;
    }
    void FilterTaggableItems(UIDList& items, int16 keepGroups) override
    {
        IDataBase* db = items.GetDataBase();
        std::vector<UID> kept;   // back to front
        for (int32 i = items.Length() - 1; i >= 0; --i) {
            UID uid = items[i];
            if (!IsFrame(db, uid) && !(keepGroups && IsGroup(db, uid)))
                uid = FrameAbove(db, uid);
            if (uid != kInvalidUID)
                kept.push_back(uid);
        }
        UIDList out(db);
        for (auto it = kept.rbegin(); it != kept.rend(); ++it)
            if (!out.Contains(*it))
                out.Append(*it);
        items = out;
    }
    void RemoveUntaggableItems(UIDList& items) override
    {
        for (int32 i = items.Length() - 1; i >= 0; --i)
            if (!IsFrame(items.GetDataBase(), items[i]))
                items.Remove(i);
    }
};

using VXCVSuiteFrameLayoutCSB = suites::LayoutFrameSuiteCSB<VXCVSuiteFrameCSB>;
CREATE_PMINTERFACE(VXCVSuiteFrameLayoutCSB, kSuiteFrameLayoutCSBImpl);

using VXCVSuiteFrameSelectionExt = suites::SuiteSelectionExtension<VXCVSuiteFrameCSB, IVXCVSuiteFrame>;
CREATE_PMINTERFACE(VXCVSuiteFrameSelectionExt, kSuiteFrameSelectionExtImpl);

}  // namespace

void AddRulesSuites(PlugInInfo& info)
{
    info.AddIn(kAbstractSelectionBoss, {{kSuiteFrameIID, kSuiteFrameASBImpl}});
    info.AddIn(kLayoutSelectionBoss,
               {{kSuiteFrameIID, kSuiteFrameLayoutCSBImpl}, {IID_ISELECTIONEXTENSION, kSuiteFrameSelectionExtImpl}});
    info.AddIn(kSessionBoss, {{kDataTagManagerIID, kDataTagManagerImpl}});
}
