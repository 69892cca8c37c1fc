// The rule library model: the one table of rule libraries the plug-in holds,
// the records of sets, rules, conditions and actions, their ownership, and
// the library requests (2000, 2008 to 2011, 2013, 2016, 2017) and the stream
// form in which a document's library travels (2014, 2015).
//
// Design notes.
//  - The table holds 0 to 100 libraries from index 0 without gaps. A library
//    owns a handle of sets, a set a handle of rules, a condition a handle of
//    packed Pascal values; the number of records in a handle is its size
//    divided by the record size. Any of these handles may be null.
//  - A request that fails leaves the table as it was: a replacement library
//    is complete before the one it replaces is disposed of.
//  - Names compare byte for byte, case counting; an empty set name is never
//    found by name.
#pragma once

#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"

class PMString;

constexpr int16 kRulesNoError = 0;
constexpr int16 kRulesOutOfMemory = -108;
constexpr int16 kRulesLibraryMissing = -1007;
constexpr int16 kRulesNoTable = -1008;
constexpr int16 kRulesTableFull = -1009;
constexpr int16 kRulesSetMissing = -1014;
constexpr int16 kRulesUnknownAction = -1015;
constexpr int16 kRulesNoLinkData = -1016;
constexpr int16 kRulesRefused = -1018;
constexpr int16 kRulesVersionTooNew = -1024;
constexpr int16 kRulesBadStream = -1011;

constexpr int32 kMaxRuleLibraries = 100;
constexpr int32 kMaxRuleConditions = 100;
constexpr int32 kMaxRuleActions = 5;
constexpr int32 kRuleActionTextSize = 2050;   // a C text of at most 2,049 characters

enum VXCVRuleCombineMode : int16 { kRuleCombineAll = 0, kRuleCombineAny = 1, kRuleCombineExpression = 2 };

enum VXCVRuleSourceKind : int16 {
    kRuleSourceField = 1,
    kRuleSourceRecordNumber = 2,
    kRuleSourcePageNumber = 3,
    kRuleSourceSpreadNumber = 4,
    kRuleSourceLinkData = 5,
};

enum VXCVRuleActionKind : int16 {
    kRuleActionNoAction = 1,
    kRuleActionShowAlert = 2,
    kRuleActionDeleteLink = 4,
    kRuleActionSkipLink = 5,
    kRuleActionSetData = 6,
    kRuleActionGetDataFromLinkName = 7,
    kRuleActionAddPrefix = 8,
    kRuleActionAddSuffix = 9,
    kRuleActionApplyParaStyle = 10,
    kRuleActionApplyCharStyle = 11,
    kRuleActionDeleteFrame = 13,
    kRuleActionSetFrameColor = 14,
    kRuleActionSetFrameShade = 15,
    kRuleActionSetStrokeColor = 16,
    kRuleActionSetStrokeShade = 17,
    kRuleActionSetStrokeWidth = 18,
    kRuleActionOmitPage = 20,
    kRuleActionLaunchScript = 21,
    kRuleActionSetDataEmpty = 22,
    kRuleActionApplyParentPage = 23,
    kRuleActionApplyResizeParentPage = 24,
    kRuleActionHideLayer = 25,
    kRuleActionShowLayer = 26,
    kRuleActionHideAllLayers = 27,
    kRuleActionShowAllLayers = 28,
    kRuleActionMoveFrameToLayer = 29,
    kRuleActionSetPDFImportPage = 30,
    kRuleActionGetDataFromURL = 31,
    kRuleActionOmitFrame = 32,
    kRuleActionChangeCase = 33,
};

// The layout of an action is also the entry of the match lists exchanged
// with the main plug-in.
struct VXCVRuleAction {
    int16 kind;
    int16 status;
    char text[kRuleActionTextSize];
};
static_assert(sizeof(VXCVRuleAction) == 2054);

struct VXCVRuleCondition {
    int16 sourceKind;
    int16 op;
    int16 openParens;    // plus 4: joined to the previous condition by OR
    int16 closeParens;
    uint8 caseSensitive;
    int32 reserved;
    uint8 fieldName[32];
    Handle values;       // Pascal strings packed back to back
};

struct VXCVRule {
    int16 conditionCount;
    int16 combineMode;
    uint8 name[36];
    VXCVRuleCondition conditions[kMaxRuleConditions];
    int16 actionCount;
    VXCVRuleAction actions[kMaxRuleActions];
};

struct VXCVRuleSet {
    uint8 name[32];
    int16 stopAfterMatch;
    int16 usage;
    Handle rules;        // VXCVRule records
};

struct VXCVRuleLibrary {
    uint8 name[32];
    Handle sets;         // VXCVRuleSet records
};

struct VXCVRuleLibraryTable {
    int16 count;
    VXCVRuleLibrary libraries[kMaxRuleLibraries];
};

// Records in a handle (0 for null).
int32 CountSets(Handle sets);
int32 CountRules(Handle rules);
inline VXCVRuleSet* SetsOf(Handle h) { return h ? reinterpret_cast<VXCVRuleSet*>(*h) : nullptr; }
inline VXCVRule* RulesOf(Handle h) { return h ? reinterpret_cast<VXCVRule*>(*h) : nullptr; }

// ---- The table --------------------------------------------------------------------
int16 CreateRuleLibraryTable();
void DisposeRuleLibraryTable();
// Null before start-up and after shut-down.
VXCVRuleLibraryTable* GetRuleLibraryTable();

void DisposeRuleLibrary(VXCVRuleLibrary* library);
int16 CopyRuleLibraryDeep(const VXCVRuleLibrary& source, VXCVRuleLibrary* copy);
int16 FindRuleLibraryIndex(ConstStringPtr name, int32* index, VXCVRuleLibrary* copy);
int16 FindRuleSet(ConstStringPtr libraryName, ConstStringPtr setName, VXCVRuleSet* out);
int16 InitDefaultRule(VXCVRuleSet* set);
void GetRuleActionName(int16 kind, StringPtr out);

int16 AddRuleLibrary(ConstStringPtr name);
int16 DeleteRuleLibrary(ConstStringPtr name);
int16 CopyRuleLibrary(ConstStringPtr source, ConstStringPtr target);
int16 RenameRuleLibrary(ConstStringPtr oldName, ConstStringPtr newName);
int16 FindRuleLibrary(ConstStringPtr name);
int16 GetRuleLibraryName(StringPtr out, int32 index);
int16 GetRuleSetInfo(ConstStringPtr libraryName, StringPtr outSetName, int16* outUsage, int32 index);
int16 SelectRuleLibrary(ConstStringPtr name, ConstStringPtr setName, const PMString* docName);
// The selection kept for the rules editor.
int32 GetCurrentRuleLibraryIndex();
int32 GetCurrentRuleSetIndex();
const PMString& GetRememberedDocumentName();
void RememberDocumentName(const PMString& name);

// ---- The stream ----------------------------------------------------------------------
int16 WriteRuleLibraryStream(Ptr* outStream, int32* outLength);
int16 ReadRuleLibraryStream(ConstStringPtr name, const uint8* stream, int32 length);
