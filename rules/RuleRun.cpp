// A rule set run: the apply requests (2005 link data, 2006 the merged page
// item, 2007 the merged page), the run over the set's rules, the action
// executor with its statuses, the lists of applied and deferred actions, the
// data actions on the link's data, and the deferred text actions (2022,
// 2023, 2037) that the main plug-in sends once it has placed the text.
//
// Run modes: 0 every action of a matching rule (text styles deferred); 1
// only the data actions (6, 7, 8, 9, 22, 31); 2 none (every rule is tested,
// nothing is recorded). The trial byte of the request tests the rules and
// does nothing else.
#include <algorithm>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

#include "common/HostStrings.h"
#include "common/StringHelpers.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/IStyles.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextModelCmds.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/PMString.h"
#include "rules/RulesEngine.h"
#include "rules/RulesIDs.h"

namespace {

constexpr int16 kRunAll = 0, kRunDataOnly = 1, kRunNone = 2;

bool IsDataAction(int16 kind)
{
    return kind == kRuleActionSetData || kind == kRuleActionGetDataFromLinkName || kind == kRuleActionAddPrefix ||
           kind == kRuleActionAddSuffix || kind == kRuleActionSetDataEmpty || kind == kRuleActionGetDataFromURL;
}

bool IsDeferredKind(int16 kind)
{
    return kind == kRuleActionDeleteLink || kind == kRuleActionSkipLink || kind == kRuleActionApplyParaStyle ||
           kind == kRuleActionApplyCharStyle || kind == kRuleActionChangeCase;
}

bool IsAlertStatus(int16 s) { return (s >= -1069 && s <= -1064) || s == -1060; }

// The link-data block the sender handed in: it stays the sender's (the
// main plug-in disposes of it once a new block came back); blocks the run
// made itself are disposed of when replaced again.
Ptr gSenderBlock = nullptr;

void ReplaceLinkData(Ptr* data, int32* length, const std::string& bytes, int16* status)
{
    Ptr block = NewPtr(Size(bytes.size()));
    if (!block) {
        *status = kRulesOutOfMemory;
        return;
    }
    if (!bytes.empty())
        std::memcpy(block, bytes.data(), bytes.size());
    ReleaseLinkData(*data);
    *data = block;
    *length = int32(bytes.size());
}

std::string LinkBytes(Ptr* data, int32* length)
{
    return *data && *length > 0 ? std::string(*data, size_t(*length)) : std::string();
}

std::string ToUTF8(const std::string& platformBytes)
{
    if (platformBytes.empty())
        return platformBytes;
    PMString s;
    s.SetCString(platformBytes.c_str());
    return s.GetUTF8String();
}

// The C text of an action with its placeholders expanded (at most 2,049 bytes).
std::string ExpandCText(const char* text, const RuleContext& context, bool toUTF8)
{
    std::string s(text, strnlen(text, kRuleActionTextSize - 1));
    if (toUTF8)
        s = ToUTF8(s);
    if (s.find("<$") != std::string::npos || s.find("[$") != std::string::npos) {
        std::string expanded = s;
        if (ExpandPlaceholders(expanded, context.Record() - 1, context.Item()))
            s = expanded;
    }
    if (s.size() > size_t(kRuleActionTextSize - 1))
        s.resize(kRuleActionTextSize - 1);
    return s;
}

std::string PercentEncode(const std::string& s)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// A URL whose placeholders are expanded one by one, each value
// percent-encoded, so that data cannot change the URL's structure.
std::string ExpandURL(const char* text, const RuleContext& context)
{
    const std::string s(text, strnlen(text, kRuleActionTextSize - 1));
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        const size_t angle = s.find("<$", i), square = s.find("[$", i);
        const size_t at = angle < square ? angle : square;
        if (at == std::string::npos) {
            out += s.substr(i);
            break;
        }
        const size_t close = s.find(at == angle ? '>' : ']', at + 2);
        if (close == std::string::npos) {
            out += s.substr(i);
            break;
        }
        out += s.substr(i, at - i);
        std::string placeholder = s.substr(at, close + 1 - at);
        if (ExpandPlaceholders(placeholder, context.Record() - 1, context.Item()))
            out += PercentEncode(placeholder);
        i = close + 1;
    }
    return out;
}

// 1319: the URL and the text that receives the answer as byte strings,
// the transfer's own code beside; the service answers in the status.
int16 FetchRuleURLData(Ptr* data, int32* length, const std::string& url)
{
    if (!data || !length)
        return kRulesNoLinkData;
    std::string fetched;
    int32 transfer = 0;
    ModuleRequest request(1319);
    request.SetArg(0, &url);
    request.SetArg(1, &fetched);
    request.SetArg(2, &transfer);
    request.SetSenderCode(kScriptingModuleCode);
    request.Send(SendModuleMessage, kURLServiceModuleCode);
    int16 status = request.RouterResult() == 0 ? int16(request.Status()) : kModuleNoAnswer;
    // A failed fetch keeps the link data: an error text is never merged.
    if (status == 0)
        ReplaceLinkData(data, length, fetched.substr(0, fetched.find('\0')), &status);
    return status;
}

void AddEntry(VXCVRuleMatchList* list, const VXCVRuleAction& action, const std::string& text)
{
    if (!list)
        return;
    for (int32 i = 0; i < list->count; ++i) {
        VXCVRuleAction& e = list->entries[i];
        if (e.kind != action.kind)
            continue;
        if (action.status != 0 && e.status == 0)
            e = action;
        if (!text.empty()) {
            std::memset(e.text, 0, sizeof e.text);
            std::memcpy(e.text, text.data(), text.size() < sizeof e.text - 1 ? text.size() : sizeof e.text - 1);
        }
        return;
    }
    if (list->count >= 30)
        return;
    VXCVRuleAction& e = list->entries[list->count++];
    e.kind = action.kind;
    e.status = action.status;
    std::memset(e.text, 0, sizeof e.text);
    const std::string& t = text.empty() ? std::string() : text;
    std::memcpy(e.text, t.data(), t.size() < sizeof e.text - 1 ? t.size() : sizeof e.text - 1);
}

void RecordRuleMatch(const VXCVRuleAction* actions, int32 count, VXCVRuleMatchList* applied,
                     VXCVRuleMatchList* deferred, int16 mode, const std::vector<std::string>& texts)
{
    if (mode == kRunNone)
        return;
    for (int32 i = 0; i < count; ++i) {
        const std::string text = size_t(i) < texts.size() ? texts[size_t(i)] : std::string();
        if (mode == kRunDataOnly) {
            if (IsDataAction(actions[i].kind))
                AddEntry(applied, actions[i], text);
        } else if (IsDeferredKind(actions[i].kind)) {
            AddEntry(deferred, actions[i], std::string());
        } else {
            AddEntry(applied, actions[i], text);
        }
    }
}

// Runs the actions in order; true when a stop action ("Delete Link", "Skip
// Link", "Delete Frame", "Omit Frame from Print") ran.
bool ExecuteRuleActions(VXCVRuleAction* actions, int32 count, Ptr* linkData, int32* linkLength,
                        const RuleContext& context, int16 mode, std::vector<std::string>& texts, int16* stopCode)
{
    Str255 setName;
    context.SetName(setName);
    for (int32 i = 0; i < count; ++i) {
        VXCVRuleAction& a = actions[i];
        a.status = 0;
        int16 status = kRulesUnknownAction;
        bool stop = false;
        Str255 text = {0};
        std::string cText;
        if (a.kind != kRuleActionSetData && a.kind != kRuleActionGetDataFromURL) {
            const size_t n = strnlen(a.text, 255);
            text[0] = uint8(n);
            std::memcpy(text + 1, a.text, n);
            // A script's path is taken as given: data never chooses the script.
            if (a.kind != kRuleActionLaunchScript)
                ExpandRuleFieldPlaceholders(text, context.Record(), context.Item());
            cText.assign(reinterpret_cast<const char*>(text + 1), text[0]);
        }
        const bool layoutMode = mode == kRunAll;
        switch (a.kind) {
        case kRuleActionNoAction:
            status = 0;
            break;
        case kRuleActionSetData:
            cText = ExpandCText(a.text, context, context.encoding == 1);
            status = 0;
            if (!linkData || !linkLength)
                status = kRulesNoLinkData;
            else
                ReplaceLinkData(linkData, linkLength, cText, &status);
            break;
        case kRuleActionGetDataFromLinkName:
            if (!linkData || !linkLength) {
                status = kRulesNoLinkData;
                break;
            } else {
                Ptr found = nullptr;
                int32 foundLength = 0;
                if (LookupRecordText(text, context, true, &found, &foundLength) != 0) {
                    status = -1060;
                    break;
                }
                status = 0;
                ReplaceLinkData(linkData, linkLength, found ? std::string(found, size_t(foundLength > 0 ? foundLength : 0)) : std::string(),
                                &status);
                if (found)
                    DisposePtr(found);
            }
            break;
        case kRuleActionAddPrefix:
        case kRuleActionAddSuffix:
            if (!linkData || !linkLength) {
                status = kRulesNoLinkData;
                break;
            } else {
                const std::string add = context.encoding ? ToUTF8(cText) : cText;
                const std::string old = LinkBytes(linkData, linkLength);
                status = 0;
                ReplaceLinkData(linkData, linkLength, a.kind == kRuleActionAddPrefix ? add + old : old + add, &status);
            }
            break;
        case kRuleActionSetDataEmpty:
            status = 0;
            if (!linkData || !linkLength)
                status = kRulesNoLinkData;
            else
                ReplaceLinkData(linkData, linkLength, std::string(), &status);
            break;
        case kRuleActionGetDataFromURL:
            cText = ExpandURL(a.text, context);
            status = FetchRuleURLData(linkData, linkLength, cText);
            break;
        default:
            if (a.kind < 1 || a.kind > 33 || a.kind == 3 || a.kind == 12 || a.kind == 19)
                break;   // unknown kind: -1015
            if (!layoutMode) {
                status = 0;
                break;
            }
            if (a.kind == kRuleActionDeleteLink || a.kind == kRuleActionSkipLink || a.kind == kRuleActionApplyParaStyle ||
                a.kind == kRuleActionApplyCharStyle || a.kind == kRuleActionChangeCase) {
                status = 0;
            } else {
                status = RunLayoutAction(a, text, linkData, linkLength, context);
            }
            stop = a.kind == kRuleActionDeleteLink || a.kind == kRuleActionSkipLink ||
                   a.kind == kRuleActionDeleteFrame || a.kind == kRuleActionOmitFrame;
        }
        a.status = status;
        texts.push_back(cText);
        if (const int16 rc = ReportRuleActionError(status, a.kind, setName, cText.c_str()); rc != 0) {
            *stopCode = rc;
            return false;
        }
        if (stop)
            return true;
    }
    return false;
}

int16 RunRuleSet(const VXCVRuleSet& set, Ptr* linkData, int32* linkLength, const RuleContext& context, int16 mode,
                 VXCVRuleMatchList* applied, VXCVRuleMatchList* deferred)
{
    const int32 n = CountRules(set.rules);
    for (int32 i = 0; i < n; ++i) {
        VXCVRule& rule = RulesOf(set.rules)[i];
        const bool matches = i == n - 1 || EvaluateRuleConditions(rule, linkData, linkLength, context) == 1;
        if (!matches)
            continue;
        bool stopped = false;
        if (mode != kRunNone) {
            const int32 count = rule.actionCount < kMaxRuleActions ? rule.actionCount : kMaxRuleActions;
            VXCVRuleAction working[kMaxRuleActions];
            std::memcpy(working, rule.actions, sizeof working);
            std::vector<std::string> texts;
            int16 stopCode = 0;
            stopped = ExecuteRuleActions(working, count, linkData, linkLength, context, mode, texts, &stopCode);
            if (stopCode != 0)
                return stopCode;
            std::memcpy(RulesOf(set.rules)[i].actions, working, sizeof working);
            RecordRuleMatch(working, count, applied, deferred, mode, texts);
        }
        if (stopped || (set.stopAfterMatch == 1 && mode != kRunNone))
            break;
    }
    return 0;
}

void RunRuleSetTrial(const VXCVRuleSet& set, Ptr* linkData, int32* linkLength, const RuleContext& context)
{
    const int32 n = CountRules(set.rules);
    for (int32 i = 0; i < n; ++i) {
        const bool matches = i == n - 1 || EvaluateRuleConditions(RulesOf(set.rules)[i], linkData, linkLength, context) == 1;
        if (matches && set.stopAfterMatch == 1)
            break;
    }
}

// The rules tag of the merged page item (2001) or page (2002), asked of
// this plug-in itself.
int16 ReadOwnTag(int32 code, IDataBase* db, int32 uidOrPage, uint8* tag)
{
    uint8 record[rules_args::kSize] = {};
    if (code == 2001) {
        PutRecordAt<IDataBase*>(record, rules_args::kDatabase, db);
        PutRecordAt<int32>(record, rules_args::kUID, uidOrPage);
    } else {
        PutRecordAt<IDataBase*>(record, rules_args::kDocument, db);
        PutRecordAt<int32>(record, rules_args::kPageNumber, uidOrPage);
    }
    PutRecordAt<uint8*>(record, rules_args::kTag, tag);
    ModuleRequest request(code, kModuleUnknownRequest);
    request.UseRecord(record);
    request.WithoutParams();
    request.Send(SendModuleMessage, kRulesModuleCode);
    return request.StatusResult();
}

int16 Apply(void* args, const uint8* request, int32 tagCode, IDataBase* tagDb, int32 tagKey, int16 mode)
{
    using namespace rules_args;
    VXCVRuleMatchList* applied = RecordAt<VXCVRuleMatchList*>(args, kApplied);
    VXCVRuleMatchList* deferred = RecordAt<VXCVRuleMatchList*>(args, kDeferred);
    if (applied)
        applied->count = 0;
    if (deferred)
        deferred->count = 0;
    if (!request)
        return kRulesRefused;
    Str255 library;
    PStrCopy(library, request + rule_request::kLibraryName);
    if (library[0] == 0)
        GetCurrentDefinitionName(library);
    Str255 setName;
    PStrCopy(setName, request + rule_request::kSetName);
    if (setName[0] == 0 && tagCode) {
        uint8 tag[kRulesTagSize] = {};
        if (const int16 rc = ReadOwnTag(tagCode, tagDb, tagKey, tag); rc != 0)
            return rc;
        if (RecordAt<int32>(tag, kRulesTagReadStatus) == 0)
            PStrCopy(setName, tag + kRulesTagSetName);
    }
    VXCVRuleSet set;
    if (const int16 rc = FindRuleSet(library, setName, &set); rc != 0)
        return rc;
    RuleContext context;
    context.request = request;
    if (const uint16* encoding = RecordAt<const uint16*>(args, kEncoding))
        context.encoding = *encoding;
    Ptr* data = RecordAt<Ptr*>(args, kData);
    int32* length = RecordAt<int32*>(args, kLength);
    gSenderBlock = data ? *data : nullptr;
    if (request[rule_request::kTrial] != 0) {
        RunRuleSetTrial(set, data, length, context);
        return 0;
    }
    return RunRuleSet(set, data, length, context, mode, applied, deferred);
}

}  // namespace

int16 ApplyRuleSet(void* args, bool frame)
{
    using namespace rules_args;
    const uint8* request = RecordAt<const uint8*>(args, kRequest);
    const int16* modePtr = RecordAt<const int16*>(args, kMode);
    const int16 mode = modePtr ? *modePtr : kRunAll;
    if (!frame)
        return Apply(args, request, 0, nullptr, 0, mode);
    // A frame's rules have no link data.
    uint8 record[kSize];
    std::memcpy(record, args, kSize);
    PutRecordAt<void*>(record, kData, nullptr);
    PutRecordAt<void*>(record, kLength, nullptr);
    PutRecordAt<void*>(record, kEncoding, nullptr);
    IDataBase* db = request ? RecordAt<IDataBase*>(request, rule_request::kItemDatabase) : nullptr;
    const int32 uid = request ? RecordAt<int32>(request, rule_request::kItemUID) : 0;
    return Apply(record, request, 2001, db, uid, mode);
}

int16 ApplyPageRuleSet(void* args)
{
    using namespace rules_args;
    IDataBase* document = RecordAt<IDataBase*>(args, kDocument);
    RememberDocument(document, static_cast<const uint8*>(args)[kFollowUpLayout] != 0);
    const uint8* request = RecordAt<const uint8*>(args, kRequest);
    uint8 record[kSize];
    std::memcpy(record, args, kSize);
    PutRecordAt<void*>(record, kData, nullptr);
    PutRecordAt<void*>(record, kLength, nullptr);
    return Apply(record, request, 2002, document, request ? RecordAt<int32>(request, rule_request::kPage) : 0,
                 kRunAll);
}

void ReleaseLinkData(Ptr block)
{
    if (block && block != gSenderBlock)
        DisposePtr(block);
}

int16 ReportRuleActionError(int16 status, int16 kind, ConstStringPtr setName, const char* text)
{
    if (!IsAlertStatus(status))
        return 0;
    PMString message(rules_keys::kUndefinedItem);
    message.Translate();
    PMString set, name, action;
    set.SetPString(setName);
    Str255 display;
    GetRuleActionName(kind, display);
    name.SetPString(display);
    action.SetCString(text ? text : "");
    PMStringReplaceAll(message, PMString("^0"), set);
    PMStringReplaceAll(message, PMString("^1"), name);
    PMStringReplaceAll(message, PMString("^2"), action);
    ShowRuleErrorAlert(message);
    return status;
}

// ---- Deferred text actions ---------------------------------------------------------

namespace {

UID FindStyle(IDataBase* db, ClassID strand, const PMString& name)
{
    InterfacePtr<IStyleGroupManager> group(TextStyleUtils::QueryStyleGroup(db, strand));
    if (!group)
        return kInvalidUID;
    const UID found = group->FindByName(name);
    if (found != kInvalidUID)
        return found;
    for (int32 i = 0; i < group->GetStyleCount(); ++i) {
        const UID style = group->GetNthStyleUID(i);
        if (InterfacePtr<IStyleInfo> info{db, style, IID_ISTYLEINFO}; info && info->GetName() == name)
            return style;
    }
    return kInvalidUID;
}

int16 Process(ICommand* made)
{
    InterfacePtr<ICommand> cmd(made);
    return cmd && CmdUtils::ProcessCommand(cmd) == kSuccess ? 0 : kRulesNoLinkData;
}

}  // namespace

int16 ApplyDeferredTextAction(int32 code, void* args)
{
    using namespace rules_args;
    ITextModel* model = RecordAt<ITextModel*>(args, kTextModel);
    const int32 start = RecordAt<int32>(args, kStart);
    // The main plug-in sends the range's end.
    const int32 length = RecordAt<int32>(args, kEnd) - start;
    const char* nameText = RecordAt<const char*>(args, kStyleName);
    const int32 recordIndex = RecordAt<int32>(args, kIndex);
    Str255 setName = {0};
    if (const uint8* s = RecordAt<const uint8*>(args, kSetName))
        PStrCopy(setName, s);
    const UIDRef item(RecordAt<IDataBase*>(args, kDatabase), UID(RecordAt<int32>(args, kUID)));

    std::string name = nameText ? std::string(nameText, strnlen(nameText, kRuleActionTextSize - 1)) : std::string();
    if (name.find("<$") != std::string::npos || name.find("[$") != std::string::npos) {
        std::string expanded = name;
        if (ExpandPlaceholders(expanded, recordIndex, item))
            name = expanded;
    }
    PMString styleName;
    styleName.SetCString(name.c_str());
    styleName.SetTranslatable(false);

    int16 status = 0;
    int16 kind = kRuleActionChangeCase;
    InterfacePtr<ITextModelCmds> cmds(model ? static_cast<ITextModelCmds*>(model->QueryInterface(IID_ITEXTMODELCMDS))
                                            : nullptr);
    IDataBase* db = model ? ::GetDataBase(model) : nullptr;
    if (code == 2022 || code == 2023) {
        const bool character = code == 2022;
        kind = character ? kRuleActionApplyCharStyle : kRuleActionApplyParaStyle;
        const ClassID strand = character ? kCharAttrStrandBoss : kParaAttrStrandBoss;
        const UID style = FindStyle(db, strand, styleName);
        if (style == kInvalidUID) {
            status = character ? -1065 : -1066;
        } else if (!cmds || length < 0) {
            status = kRulesNoLinkData;
        } else {
            InterfacePtr<IStyleGroupManager> group(TextStyleUtils::QueryStyleGroup(db, strand));
            status = Process(cmds->ApplyStyleCmd(start, length, group ? group->GetRootStyleUID() : kInvalidUID, strand));
            if (status == 0)
                status = Process(cmds->ApplyStyleCmd(start, length, style, strand));
        }
    } else {
        static const struct {
            const char* name;
            TextCaseMode mode;
        } kModes[] = {{"UPPERCASE", TextCaseMode::kUpperCase},
                      {"lowercase", TextCaseMode::kLowerCase},
                      {"Title Case", TextCaseMode::kTitleCase},
                      {"Sentence case", TextCaseMode::kSentenceCase}};
        const auto found = std::find_if(std::begin(kModes), std::end(kModes),
                                        [&](const auto& m) { return name == m.name; });
        if (found == std::end(kModes))
            status = -1069;
        else if (!cmds || length < 0)
            status = kRulesNoLinkData;
        else   // in place, so that the range keeps its styles and inline items
            status = Process(cmds->ChangeCaseCmd(start, length, found->mode));
    }
    // Undefined names show their alert; a failing command is answered too,
    // never reported as done.
    ReportRuleActionError(status, kind, setName, name.c_str());
    return status;
}
