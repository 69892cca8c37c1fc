// What a rule set depends on and what is wrong with it, asked before a
// merge: the problems of one set (2026), the conditions on fields the
// current record definition does not know (2012), and the field and link
// names a set refers to (2035).
#include <cstring>

#include "common/StringHelpers.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocumentLayer.h"
#include "platform/sdk/ILayerList.h"
#include "platform/sdk/IStyles.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/PMString.h"
#include "rules/RulesEngine.h"

namespace {

using namespace rules_args;

constexpr int32 kMaxReportEntries = 33;

struct CheckEntry {
    int16 usage;
    int16 code;
    char text[kRuleActionTextSize];
};
struct VXCVRuleCheckReport {
    int16 count;
    CheckEntry entries[kMaxReportEntries];
};
static_assert(sizeof(VXCVRuleCheckReport) == 67784);

struct PascalName {
    uint8 bytes[32];
};

void Library(const void* args, StringPtr out)
{
    const uint8* given = RecordAt<const uint8*>(args, kLibraryName);
    out[0] = 0;
    if (given && given[0])
        PStrCopy(out, given);
    else
        GetCurrentDefinitionName(out);
}

void Add(VXCVRuleCheckReport* report, int16 usage, int16 code, const char* text)
{
    if (!report || report->count >= kMaxReportEntries)
        return;
    CheckEntry& e = report->entries[report->count++];
    e.usage = usage;
    e.code = code;
    std::memset(e.text, 0, sizeof e.text);
    if (text)
        std::strncpy(e.text, text, sizeof e.text - 1);
}

std::string PText(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

bool NeedsValue(int16 op) { return (op >= 1 && op <= 4) || (op >= 6 && op <= 9) || (op >= 11 && op <= 20) || (op >= 25 && op <= 34); }

bool NeedsText(int16 k)
{
    return k == 2 || (k >= 6 && k <= 11) || (k >= 14 && k <= 18) || k == 21 || (k >= 23 && k <= 26) ||
           (k >= 29 && k <= 31) || k == 33;
}

bool StyleExists(IDataBase* db, ClassID strand, const PMString& name)
{
    InterfacePtr<IStyleGroupManager> group(TextStyleUtils::QueryStyleGroup(db, strand));
    if (!group)
        return false;
    return group->FindByName(name) != kInvalidUID;
}

bool LayerExists(IDataBase* db, const PMString& name)
{
    InterfacePtr<ILayerList> layers(db, db ? db->GetRootUID() : kInvalidUID, IID_ILAYERLIST);
    for (int32 i = 0; layers && i < layers->GetCount(); ++i)
        if (InterfacePtr<IDocumentLayer> l{db, layers->GetNthLayerUID(i), IID_IDOCUMENTLAYER};
            l && l->GetName() == name)
            return true;
    return false;
}

}  // namespace

int16 CheckRuleSet(void* args)
{
    auto* report = RecordAt<VXCVRuleCheckReport*>(args, kApplied);
    if (report)
        std::memset(report, 0, sizeof *report);
    if (!GetRuleLibraryTable())
        return kRulesNoTable;
    Str255 library;
    Library(args, library);
    const uint8* setName = RecordAt<const uint8*>(args, kSetName);
    const int16* expected = RecordAt<const int16*>(args, kUsage);
    static const uint8 kNone[1] = {0};
    VXCVRuleSet set;
    if (const int16 rc = FindRuleSet(library, setName ? setName : kNone, &set); rc != 0) {
        Add(report, 0, -1041, nullptr);
        return rc;
    }
    if (expected && set.usage != *expected)
        Add(report, set.usage, -1042, nullptr);
    // Styles are those of the document the set is checked for (offset 88; a
    // server keeps no session styles, so none given means none known); layers
    // those of the document the page rules act on.
    IDataBase* styles = RecordAt<IDataBase*>(args, kDocument);
    IDataBase* document = GetRememberedDocument();
    for (int32 r = 0, n = CountRules(set.rules); r < n; ++r) {
        const VXCVRule& rule = RulesOf(set.rules)[r];
        for (int32 c = 0; c < rule.conditionCount && c < kMaxRuleConditions; ++c) {
            const VXCVRuleCondition& cond = rule.conditions[c];
            if (cond.sourceKind == kRuleSourceField && !IsRuleFieldDefined(cond.fieldName))
                Add(report, set.usage, -1050, PText(cond.fieldName).c_str());
            if (NeedsValue(cond.op)) {
                const Size size = cond.values ? GetHandleSize(cond.values) : 0;
                if (size < 2 || (*cond.values)[0] == 0)
                    Add(report, set.usage, -1051, nullptr);
            }
        }
        for (int32 a = 0; a < rule.actionCount && a < kMaxRuleActions; ++a) {
            const VXCVRuleAction& action = rule.actions[a];
            const bool empty = action.text[0] == 0;
            if (NeedsText(action.kind) && empty)
                Add(report, set.usage, -1061, nullptr);
            PMString text;
            text.SetCString(action.text);
            text.SetTranslatable(false);
            switch (action.kind) {
            case kRuleActionGetDataFromLinkName: {
                Str255 field;
                CStrToPStr(field, action.text);
                if (!IsRuleFieldDefined(field))
                    Add(report, set.usage, -1060, action.text);
                break;
            }
            case kRuleActionApplyParaStyle:
                if (!StyleExists(styles, kParaAttrStrandBoss, text))
                    Add(report, set.usage, -1066, action.text);
                break;
            case kRuleActionApplyCharStyle:
                if (!StyleExists(styles, kCharAttrStrandBoss, text))
                    Add(report, set.usage, -1065, action.text);
                break;
            case kRuleActionLaunchScript:
                Add(report, set.usage, -1063, nullptr);
                break;
            case kRuleActionApplyParentPage:
            case kRuleActionApplyResizeParentPage:
                Add(report, set.usage, -1067, action.text);
                break;
            case kRuleActionHideLayer:
            case kRuleActionShowLayer:
            case kRuleActionMoveFrameToLayer:
                if (!document || !LayerExists(document, text))
                    Add(report, set.usage, -1068, action.text);
                break;
            default:
                break;
            }
        }
    }
    return 0;
}

int16 CountUndefinedFieldConditions(void* args)
{
    int32* count = RecordAt<int32*>(args, kCount);
    uint8* first = RecordAt<uint8*>(args, kFirstUndefined);
    if (count)
        *count = 0;
    if (first)
        first[0] = 0;
    if (!GetRuleLibraryTable())
        return kRulesNoTable;
    Str255 name;
    Library(args, name);
    VXCVRuleLibrary copy;
    if (const int16 rc = FindRuleLibraryIndex(name, nullptr, &copy); rc != 0)
        return rc;
    for (int32 s = 0, ns = CountSets(copy.sets); s < ns; ++s) {
        const VXCVRuleSet& set = SetsOf(copy.sets)[s];
        for (int32 r = 0, nr = CountRules(set.rules); r < nr; ++r) {
            const VXCVRule& rule = RulesOf(set.rules)[r];
            for (int32 c = 0; c < rule.conditionCount && c < kMaxRuleConditions; ++c) {
                const VXCVRuleCondition& cond = rule.conditions[c];
                if (cond.sourceKind != kRuleSourceField || IsRuleFieldDefined(cond.fieldName))
                    continue;
                if (count) {
                    if (*count == 0 && first)
                        PStrCopy(first, cond.fieldName);
                    ++*count;
                }
            }
        }
    }
    DisposeRuleLibrary(&copy);
    return 0;
}

int16 ListRuleSetReferences(void* args)
{
    static const uint8 kNoName[1] = {0};
    if (!GetRuleLibraryTable())
        return kRulesNoTable;
    Str255 library;
    Library(args, library);
    const uint8* setName = RecordAt<const uint8*>(args, kSetName);
    VXCVRuleSet set;
    if (const int16 rc = FindRuleSet(library, setName ? setName : kNoName, &set); rc != 0)
        return rc;
    auto* fields = RecordAt<K2Vector<PascalName>*>(args, kFieldList);
    auto* links = RecordAt<K2Vector<PascalName>*>(args, kLinkList);
    const auto append = [](K2Vector<PascalName>* list, ConstStringPtr name) {
        if (!list)
            return;
        PascalName entry{};
        const uint8 n = name[0] < 32 ? name[0] : 31;
        entry.bytes[0] = n;
        std::memcpy(entry.bytes + 1, name + 1, n);
        list->push_back(entry);
    };
    const int32 n = CountRules(set.rules);
    for (int32 r = 0; r < n; ++r) {
        const VXCVRule& rule = RulesOf(set.rules)[r];
        // The last rule is never tested, so its conditions refer to nothing.
        for (int32 c = 0; r < n - 1 && c < rule.conditionCount && c < kMaxRuleConditions; ++c)
            if (rule.conditions[c].sourceKind == kRuleSourceField && rule.conditions[c].fieldName[0])
                append(fields, rule.conditions[c].fieldName);
        for (int32 a = 0; a < rule.actionCount && a < kMaxRuleActions; ++a)
            if (rule.actions[a].kind == kRuleActionGetDataFromLinkName && rule.actions[a].text[0]) {
                Str255 name;
                CStrToPStr(name, rule.actions[a].text);
                append(links, name);
            }
    }
    return 0;
}
