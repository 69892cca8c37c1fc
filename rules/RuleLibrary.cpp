// The rule library table and the library requests (see RuleLibrary.h).
#include "rules/RuleLibrary.h"

#include <cstring>

#include "common/StringHelpers.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/PMString.h"
#include "rules/RulesIDs.h"

namespace {

VXCVRuleLibraryTable* gTable = nullptr;
int32 gCurrentLibrary = 0;
int32 gCurrentSet = 0;
PMString gDocumentName;

bool SameName(ConstStringPtr a, ConstStringPtr b)
{
    return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0;
}

// A Pascal name cut to the room of a field (room counts the length byte).
void PutName(uint8* field, int32 room, ConstStringPtr name)
{
    std::memset(field, 0, size_t(room));
    const uint8 n = name ? uint8(name[0] < room ? name[0] : room - 1) : 0;
    field[0] = n;
    if (n)
        std::memcpy(field + 1, name + 1, n);
}

Handle DuplicateHandle(Handle h)
{
    if (!h)
        return nullptr;
    const Size n = GetHandleSize(h);
    Handle copy = NewHandle(n);
    if (copy && n)
        std::memcpy(*copy, *h, size_t(n));
    return copy;
}

void DisposeRules(Handle rules)
{
    if (!rules)
        return;
    VXCVRule* r = RulesOf(rules);
    for (int32 i = 0, n = CountRules(rules); i < n; ++i)
        for (VXCVRuleCondition& c : r[i].conditions)
            if (c.values) {
                DisposeHandle(c.values);
                c.values = nullptr;
            }
    DisposeHandle(rules);
}

// A library named `name` holding the default set.
int16 NewDefaultLibrary(ConstStringPtr name, VXCVRuleLibrary* out)
{
    std::memset(out, 0, sizeof *out);
    PutName(out->name, 32, name);
    out->sets = NewHandleClear(sizeof(VXCVRuleSet));
    if (!out->sets)
        return kRulesOutOfMemory;
    const int16 rc = InitDefaultRule(SetsOf(out->sets));
    if (rc != 0)
        DisposeRuleLibrary(out);
    return rc;
}

int32 IndexOf(ConstStringPtr name)
{
    for (int32 i = 0; gTable && i < gTable->count; ++i)
        if (SameName(gTable->libraries[i].name, name))
            return i;
    return -1;
}

// Puts a complete library at `index` (disposing the one there) or appends it.
void Install(VXCVRuleLibrary& library, int32 index)
{
    if (index >= 0) {
        DisposeRuleLibrary(&gTable->libraries[index]);
        gTable->libraries[index] = library;
    } else {
        gTable->libraries[gTable->count++] = library;
    }
}

}  // namespace

int32 CountSets(Handle sets) { return sets ? int32(GetHandleSize(sets) / Size(sizeof(VXCVRuleSet))) : 0; }
int32 CountRules(Handle rules) { return rules ? int32(GetHandleSize(rules) / Size(sizeof(VXCVRule))) : 0; }

VXCVRuleLibraryTable* GetRuleLibraryTable() { return gTable; }

int16 CreateRuleLibraryTable()
{
    DisposeRuleLibraryTable();
    gTable = reinterpret_cast<VXCVRuleLibraryTable*>(NewPtrClear(sizeof(VXCVRuleLibraryTable)));
    gCurrentLibrary = 0;
    gCurrentSet = 0;
    if (!gTable)
        return kRulesNoTable;
    return AddRuleLibrary(reinterpret_cast<ConstStringPtr>("\x07" "Default"));
}

void DisposeRuleLibraryTable()
{
    if (!gTable)
        return;
    for (int32 i = 0; i < gTable->count; ++i)
        DisposeRuleLibrary(&gTable->libraries[i]);
    DisposePtr(reinterpret_cast<Ptr>(gTable));
    gTable = nullptr;
}

void DisposeRuleLibrary(VXCVRuleLibrary* library)
{
    if (!library || !library->sets)
        return;
    VXCVRuleSet* sets = SetsOf(library->sets);
    for (int32 i = 0, n = CountSets(library->sets); i < n; ++i) {
        DisposeRules(sets[i].rules);
        sets[i].rules = nullptr;
    }
    DisposeHandle(library->sets);
    library->sets = nullptr;
}

int16 CopyRuleLibraryDeep(const VXCVRuleLibrary& source, VXCVRuleLibrary* copy)
{
    std::memcpy(copy->name, source.name, sizeof copy->name);
    copy->sets = nullptr;
    if (!source.sets)
        return 0;
    copy->sets = DuplicateHandle(source.sets);
    if (!copy->sets)
        return kRulesOutOfMemory;
    VXCVRuleSet* sets = SetsOf(copy->sets);
    const int32 setCount = CountSets(copy->sets);
    // Each set's handle is cleared before it is copied, so that a failure
    // part way disposes only what was copied.
    for (int32 i = 0; i < setCount; ++i) {
        Handle rules = sets[i].rules;
        sets[i].rules = nullptr;
        if (!rules)
            continue;
        Handle rulesCopy = DuplicateHandle(rules);
        if (!rulesCopy) {
            DisposeRuleLibrary(copy);
            return kRulesOutOfMemory;
        }
        VXCVRule* r = RulesOf(rulesCopy);
        const int32 ruleCount = CountRules(rulesCopy);
        for (int32 k = 0; k < ruleCount; ++k)
            for (VXCVRuleCondition& c : r[k].conditions)
                c.values = nullptr;
        sets[i].rules = rulesCopy;
        const VXCVRule* from = RulesOf(rules);
        for (int32 k = 0; k < ruleCount; ++k)
            for (int32 c = 0; c < kMaxRuleConditions; ++c) {
                if (!from[k].conditions[c].values)
                    continue;
                Handle v = DuplicateHandle(from[k].conditions[c].values);
                if (!v) {
                    DisposeRuleLibrary(copy);
                    return kRulesOutOfMemory;
                }
                r[k].conditions[c].values = v;
            }
    }
    return 0;
}

int16 FindRuleLibraryIndex(ConstStringPtr name, int32* index, VXCVRuleLibrary* copy)
{
    if (!gTable)
        return kRulesNoTable;
    const int32 i = IndexOf(name);
    if (i < 0)
        return kRulesLibraryMissing;
    if (index)
        *index = i;
    if (copy)
        return CopyRuleLibraryDeep(gTable->libraries[i], copy);
    return 0;
}

int16 FindRuleSet(ConstStringPtr libraryName, ConstStringPtr setName, VXCVRuleSet* out)
{
    if (!gTable)
        return kRulesNoTable;
    const int32 i = IndexOf(libraryName);
    if (i < 0)
        return kRulesLibraryMissing;
    const VXCVRuleLibrary& library = gTable->libraries[i];
    const VXCVRuleSet* sets = SetsOf(library.sets);
    for (int32 k = 0, n = CountSets(library.sets); k < n; ++k)
        if (sets[k].name[0] != 0 && setName && SameName(sets[k].name, setName)) {
            if (out)
                *out = sets[k];
            return 0;
        }
    return kRulesSetMissing;
}

int16 InitDefaultRule(VXCVRuleSet* set)
{
    std::memset(set, 0, sizeof *set);
    Str255 name;
    GetTranslatedPStr(rules_keys::kDefaultRuleName, name);
    PutName(set->name, 32, name);
    set->stopAfterMatch = 1;
    set->usage = 1;
    set->rules = NewHandleClear(sizeof(VXCVRule));
    if (!set->rules)
        return kRulesOutOfMemory;
    VXCVRule& rule = RulesOf(set->rules)[0];
    rule.conditionCount = 1;
    rule.combineMode = kRuleCombineAll;
    VXCVRuleCondition& c = rule.conditions[0];
    c.sourceKind = kRuleSourceField;
    c.op = 1;
    PutName(c.fieldName, 32, reinterpret_cast<ConstStringPtr>("\x11" "Default Condition"));
    c.values = NewHandle(0);
    if (!c.values)
        return kRulesOutOfMemory;
    rule.actionCount = 1;
    rule.actions[0].kind = kRuleActionNoAction;
    return 0;
}

void GetRuleActionName(int16 kind, StringPtr out)
{
    static const struct {
        int16 kind;
        const char* name;
    } kNames[] = {
        {1, "No Action"},
        {2, "Show Alert:"},
        {4, "Delete Link"},
        {5, "Skip Link"},
        {6, "Set Data to:"},
        {7, "Get Data from Link Name:"},
        {8, "Add Prefix:"},
        {9, "Add Suffix:"},
        {10, "Apply Para Style Sheet:"},
        {11, "Apply Char Style Sheet:"},
        {13, "Delete Frame"},
        {14, "Set Frame Color to:"},
        {15, "Set Frame Shade to:"},
        {16, "Set Stroke Color to:"},
        {17, "Set Stroke Shade to:"},
        {18, "Set Stroke Width to:"},
        {20, "Omit Page from Print"},
        {21, "Launch External Script:"},
        {22, "Set Data to Empty"},
        {23, "Apply Parent Page:"},
        {24, "Apply and Resize Parent Page:"},
        {25, "Hide Layer:"},
        {26, "Show Layer:"},
        {27, "Hide All Layers"},
        {28, "Show All Layers"},
        {29, "Move Frame to Layer:"},
        {30, "Set PDF Page Number to Import:"},
        {31, "Get Data from URL:"},
        {32, "Omit Frame from Print"},
        {33, "Change Case to:"},
    };
    out[0] = 0;
    for (const auto& n : kNames)
        if (n.kind == kind)
            CStrToPStr(out, n.name);
}

int16 AddRuleLibrary(ConstStringPtr name)
{
    if (!gTable)
        return kRulesNoTable;
    const int32 index = IndexOf(name);
    if (index < 0 && gTable->count >= kMaxRuleLibraries)
        return kRulesTableFull;
    VXCVRuleLibrary library;
    if (const int16 rc = NewDefaultLibrary(name, &library); rc != 0)
        return rc;
    Install(library, index);
    return 0;
}

int16 DeleteRuleLibrary(ConstStringPtr name)
{
    if (!gTable)
        return kRulesNoTable;
    if (gTable->count == 0)
        return 0;
    const int32 index = IndexOf(name);
    if (index < 0)
        return kRulesLibraryMissing;
    DisposeRuleLibrary(&gTable->libraries[index]);
    std::memmove(&gTable->libraries[index], &gTable->libraries[index + 1],
                 sizeof(VXCVRuleLibrary) * size_t(gTable->count - index - 1));
    --gTable->count;
    std::memset(&gTable->libraries[gTable->count], 0, sizeof(VXCVRuleLibrary));
    return 0;
}

int16 CopyRuleLibrary(ConstStringPtr source, ConstStringPtr target)
{
    if (!gTable)
        return kRulesNoTable;
    const int32 targetIndex = IndexOf(target);
    if (targetIndex < 0 && gTable->count >= kMaxRuleLibraries)
        return kRulesTableFull;
    VXCVRuleLibrary copy;
    const int32 sourceIndex = IndexOf(source);
    const int16 rc = sourceIndex >= 0 ? CopyRuleLibraryDeep(gTable->libraries[sourceIndex], &copy)
                                      : NewDefaultLibrary(target, &copy);
    if (rc != 0)
        return rc;
    PutName(copy.name, 32, target);
    Install(copy, targetIndex);
    return 0;
}

int16 RenameRuleLibrary(ConstStringPtr oldName, ConstStringPtr newName)
{
    if (!gTable)
        return kRulesNoTable;
    if (IndexOf(oldName) < 0)
        return kRulesLibraryMissing;
    if (SameName(oldName, newName))
        return 0;
    if (IndexOf(newName) >= 0)
        DeleteRuleLibrary(newName);
    PutName(gTable->libraries[IndexOf(oldName)].name, 32, newName);
    return 0;
}

int16 FindRuleLibrary(ConstStringPtr name)
{
    if (!gTable)
        return kRulesNoTable;
    return IndexOf(name) >= 0 ? 0 : kRulesLibraryMissing;
}

int16 GetRuleLibraryName(StringPtr out, int32 index)
{
    if (out)
        out[0] = 0;
    if (!gTable)
        return kRulesNoTable;
    if (index < 0 || index >= gTable->count)
        return kRulesLibraryMissing;
    if (out)
        PStrCopy(out, gTable->libraries[index].name);
    return 0;
}

int16 GetRuleSetInfo(ConstStringPtr libraryName, StringPtr outSetName, int16* outUsage, int32 index)
{
    if (outSetName)
        outSetName[0] = 0;
    if (!gTable)
        return kRulesNoTable;
    const int32 i = IndexOf(libraryName);
    if (i < 0)
        return kRulesLibraryMissing;
    const VXCVRuleLibrary& library = gTable->libraries[i];
    if (index < 0 || index >= CountSets(library.sets))
        return kRulesSetMissing;
    const VXCVRuleSet& set = SetsOf(library.sets)[index];
    if (outSetName)
        PStrCopy(outSetName, set.name);
    if (outUsage)
        *outUsage = set.usage;
    return 0;
}

int16 SelectRuleLibrary(ConstStringPtr name, ConstStringPtr setName, const PMString* docName)
{
    if (!gTable)
        return kRulesNoTable;
    if (IndexOf(name) < 0)
        if (const int16 rc = AddRuleLibrary(name); rc != 0)
            return rc;
    gCurrentLibrary = IndexOf(name);
    gCurrentSet = 0;
    if (setName && setName[0]) {
        const VXCVRuleLibrary& library = gTable->libraries[gCurrentLibrary];
        const VXCVRuleSet* sets = SetsOf(library.sets);
        for (int32 k = 0, n = CountSets(library.sets); k < n; ++k)
            if (SameName(sets[k].name, setName)) {
                gCurrentSet = k;
                break;
            }
    }
    if (docName)
        gDocumentName = *docName;
    // The rules editor is a dialog; a server shows none, so the selection
    // above is all there is to keep.
    return 0;
}

int32 GetCurrentRuleLibraryIndex() { return gCurrentLibrary; }
int32 GetCurrentRuleSetIndex() { return gCurrentSet; }
const PMString& GetRememberedDocumentName() { return gDocumentName; }
void RememberDocumentName(const PMString& name) { gDocumentName = name; }
