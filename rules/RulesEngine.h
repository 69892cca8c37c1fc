// What the rules plug-in's requests share: the argument record of every
// rules request (RulesMessageParams, in place of the ModuleReply) and the
// description of the merged item (VXCVRuleRequest), both read by offset as
// the wire format between plug-ins; the senders of the requests the plug-in
// makes to other plug-ins; and the operations behind each request code.
//
// Invariant: the evaluation work areas are module-level; the dispatcher's
// busy flag keeps evaluations from overlapping (RulesModule.cpp).
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "platform/sdk/K2Vector.h"
#include "platform/sdk/UIDRef.h"
#include "rules/RuleLibrary.h"

class ITextModel;
class PMString;

// ---- Reading the records by offset --------------------------------------------------
template <class T>
T RecordAt(const void* record, size_t offset)
{
    T v;
    std::memcpy(&v, static_cast<const uint8*>(record) + offset, sizeof v);
    return v;
}
template <class T>
void PutRecordAt(void* record, size_t offset, T v)
{
    std::memcpy(static_cast<uint8*>(record) + offset, &v, sizeof v);
}

namespace rules_args {   // RulesMessageParams
constexpr size_t kData = 0, kLength = 8, kEncoding = 16, kCount = 24, kPageNumber = 32, kIndex = 36, kUsage = 40;
constexpr size_t kLibraryName = 48, kSecondName = 56, kSetName = 64, kFirstUndefined = 72, kStyleName = 80;
constexpr size_t kDocument = 88, kDatabase = 96, kUID = 104, kTextModel = 112, kStart = 120, kEnd = 124;
constexpr size_t kTag = 128, kRequest = 136, kApplied = 144, kDeferred = 152, kMode = 160, kDocName = 168;
constexpr size_t kFollowUpLayout = 176, kFieldList = 184, kLinkList = 192, kStatusList = 200;
constexpr size_t kSize = 208;
}  // namespace rules_args

namespace rule_request {   // VXCVRuleRequest
constexpr size_t kRecord = 0, kPage = 4, kItemDatabase = 16, kItemUID = 24, kSecondRef = 32;
constexpr size_t kLibraryName = 48, kSetName = 304, kShownRecord = 560, kShownPage = 564, kShownSpread = 568;
constexpr size_t kTrial = 572, kFirstName = 836, kSecondName = 1092;
constexpr size_t kSize = 1608;
}  // namespace rule_request

// The rules tag (588 bytes, version 2).
constexpr int32 kRulesTagSize = 588;
constexpr int32 kRulesTagV1Size = 332;
constexpr size_t kRulesTagSetName = 5;
constexpr size_t kRulesTagReadStatus = 584;

// The one item of the match lists per action kind: room for 30.
struct VXCVRuleMatchList {
    int16 count;
    VXCVRuleAction entries[30];
};

// The merged item as the actions see it.
struct RuleContext {
    const uint8* request = nullptr;   // VXCVRuleRequest, may be null
    uint16 encoding = 0;              // non-zero: link data and field texts are UTF-8
    UIDRef Item() const;
    int32 Record() const { return request ? RecordAt<int32>(request, rule_request::kRecord) : 0; }
    int32 Page() const { return request ? RecordAt<int32>(request, rule_request::kPage) : 0; }
    void SetName(StringPtr out) const;
};

// ---- Senders ------------------------------------------------------------------------
int32 SendModuleMessage(uint32 moduleCode, int32 reserved, ModuleMessage* message);
// 525: the field's text of the record in a new block; -1000 on failure.
int16 LookupRecordText(ConstStringPtr field, const RuleContext& context, bool secondRefInvalid, Ptr* text,
                       int32* length);
// 526: true when the main plug-in knows the field.
bool IsRuleFieldDefined(ConstStringPtr field);
// 528: the current record definition's name.
void GetCurrentDefinitionName(StringPtr out);
// 1275: placeholders of the text replaced in place; true when expanded.
bool ExpandPlaceholders(std::string& text, int32 recordIndex, const UIDRef& item);
void ExpandRuleFieldPlaceholders(StringPtr text, int32 recordNumber, const UIDRef& item);
// 1293: the record number the job merges at the position.
int32 MapRecordNumber(int32 position);
int16 SendReloadRules();   // 2025

// ---- The evaluation (RuleConditions.cpp) --------------------------------------------------
bool IsRuleNumber(const uint8* bytes, int32 length);
int16 CompareRuleNumbers(ConstStringPtr a, ConstStringPtr b);
void LowerCaseRuleText(uint8* bytes, int32 length);
int16 CompareRuleText(const uint8* data, int32 dataLength, const uint8* value, int32 valueLength);
int16 EvaluateRuleCondition(const VXCVRuleCondition& condition, Ptr* linkData, int32* linkLength,
                            const RuleContext& context);
int16 EvaluateRuleConditions(const VXCVRule& rule, Ptr* linkData, int32* linkLength, const RuleContext& context);

// ---- Runs and actions (RuleRun.cpp, RuleLayoutActions.cpp) ----------------------------------
int16 ApplyRuleSet(void* args, bool frame);          // 2005 and 2006
int16 ApplyPageRuleSet(void* args);                  // 2007
int16 ApplyDeferredTextAction(int32 code, void* args);   // 2022, 2023, 2037
int16 ReportRuleActionError(int16 status, int16 kind, ConstStringPtr setName, const char* text);
// Disposes of a replaced link-data block unless it is the sender's own.
void ReleaseLinkData(Ptr block);
int16 RunLayoutAction(VXCVRuleAction& action, ConstStringPtr text, Ptr* linkData, int32* linkLength,
                      const RuleContext& context);
int16 ShowRuleAlert(const PMString& text);
void ShowRuleErrorAlert(const PMString& text);
// The document of the last 2007 (its database; null when none).
IDataBase* GetRememberedDocument();
void RememberDocument(IDataBase* db, bool followUpLayout);

// ---- Tags (RuleTags.cpp) ---------------------------------------------------------------------
int16 GetFrameRuleTag(void* args, ModuleParams* params);   // 2001
int16 GetPageRuleTag(void* args, ModuleParams* params);    // 2002
int16 SetFrameRuleTag(void* args);                         // 2003
int16 SetPageRuleTag(void* args);                          // 2004
int16 ClearFrameRuleTag(void* args);                       // 2032
int16 ClearPageRuleTag(void* args);                        // 2033
int16 ReportDocumentRuleStatus(void* args);                // 2036
// Reads a stored tag block into a 588-byte record; false when it is no tag.
bool ReadRuleTagBlock(const uint8* block, int32 size, uint8* out);
// A page item's tag through the session's tag manager: 0 with out read
// (readStatus 0 or -1 for none), 1 when the item cannot carry one.
int16 ReadFrameRuleTag(IDataBase* db, UID item, uint8* out);
// Stores a copy of the 588-byte record; a failure shows its alert and
// answers -1018.
int16 StoreFrameRuleTag(IDataBase* db, UID item, const uint8* record);
void RemoveFrameRuleTag(IDataBase* db, UID item);
UID PageOfDocument(IDataBase* db, int32 pageIndex);

// ---- Checks (RuleChecks.cpp) ------------------------------------------------------------------
int16 CheckRuleSet(void* args);                   // 2026
int16 CountUndefinedFieldConditions(void* args);  // 2012
int16 ListRuleSetReferences(void* args);          // 2035

// ---- Shell (RulesShell.cpp) --------------------------------------------------------------------
int16 LoadRulesPrefs();
int16 SaveRulesPrefs();
int16 ResetRulesPrefs();   // 2034
void MarkReloadOnNextIdle();

// ---- The dispatcher (RulesModule.cpp) ---------------------------------------------------------
int32 DispatchRulesMessage(ModuleMessage* message);
