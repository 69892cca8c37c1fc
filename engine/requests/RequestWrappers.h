// The engine's side of its requests to other plug-ins: vdpcore's router and
// one small sender per request, each of which builds one message, sends it
// and turns the status and reply into the int16 its caller needs. Every
// sender copes with an absent receiver: it then answers its preset or -1.
#pragma once

#include "platform/sdk/K2Vector.h"

#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMString.h"

class IDFile;
class IDataBase;
class ITextModel;
struct UIDRef;
struct dbLinkRec;

// vdpcore's router: RouteModuleMessage with kVdpcoreRoutingCodes.
int32 SendModuleMessage(uint32 moduleCode, int32 reserved, ModuleMessage* message);

// ---- Rules plug-in ('WZKw') ----------------------------------------------------
// Rules senders preset the status to -1018 and answer its low 16 bits: 0
// done, -1018 no rules plug-in took it (or it refused), else its error.

// A rules error shown once, which callers then pass on as this.
constexpr int16 kRuleErrorShown = -2000;
// Turns a rules error code into its alert: a heading by kind (1 link, 2
// frame, 3 page; the set's name, or the generic heading without one) and the
// code's detail. Six codes (-1060, -1064 to -1068) are the requester's: they
// become the job error code instead of an alert. Answers kRuleErrorShown, or
// the code itself for 0 and kRuleErrorShown.
int16 ShowRuleError(ConstStringPtr ruleSetName, int16 kind, int16 code);
// The 1,608-byte description of the last rule evaluation (VXCVRuleRequest),
// which a script that a rule started reads back (requests 566 and 1203).
const uint8* GetRuleRequestRecord();

// Request 2015: hands the definition's rule library (null or size 0: the
// rules plug-in takes its default library). 0 taken, -1018 not taken, -1024
// version not supported, -108 out of memory, or another error of the rules.
int16 SendRuleLibraryStream(ConstStr255Param definitionName, Ptr library, int32 size);
// Request 2031: the product mode changed.
int16 SendRulesModeChanged();

// Request 2005: evaluates the rule set `ruleName` on one link's data. The
// 1,608-byte item description carries the record number, the item's page
// and spread (from the item, else `pageNumber`, counted from 1) and the
// link's names (`link` may be null). The rules plug-in may replace *data and
// *length with a new block; the old one stays the caller's. Answers the
// plug-in's result, -1018 (no rules plug-in) read as 0; -1014 the rule is
// not defined. Other negative results show the rule error alert. The item description is one shared area: not re-entrant.
int16 EvaluateLinkRules(IDataBase* database, UID item, ConstStringPtr ruleName, Ptr* data, int32* length,
                        int16 formatFlag, const dbLinkRec* link, int32 pageNumber, int32 recordNumber);
// The same, with the caller's list that receives the rule's deferred text
// actions (int16 count, entries of kRuleActionEntrySize; may be null) and
// the switch that tells the rules a preflight list is collecting.
constexpr int32 kRuleActionEntrySize = 2054;
constexpr int32 kRuleActionEntries = 33;
constexpr int32 kRuleActionTextSize = 2050;   // the text of an entry, after its two int16
constexpr int32 kRuleActionListSize = 2 + kRuleActionEntries * kRuleActionEntrySize;
int16 EvaluateLinkRulesWithActions(IDataBase* database, UID item, ConstStringPtr ruleName, Ptr* data,
                                   int32* length, int16 formatFlag, const dbLinkRec* link, int32 pageNumber,
                                   int32 recordNumber, uint8* deferredActions, int16 preflightActive);
// Requests 2022, 2023 and 2037: a deferred action of a link's rules applied
// to [start, start + length) of the story: a character style, a paragraph
// style, a change of case named by the text (a C string). The record number
// fills the text's placeholders; the rule-set name goes into the rules'
// alerts. Answers the status: -1018 when no rules plug-in took it.
int16 RequestDeferredCharStyle(ITextModel* model, int32 start, int32 length, const char* text, int32 recordNumber,
                               ConstStr255Param ruleName);
int16 RequestDeferredParaStyle(ITextModel* model, int32 start, int32 length, const char* text, int32 recordNumber,
                               ConstStr255Param ruleName);
int16 RequestDeferredChangeCase(ITextModel* model, int32 start, int32 length, const char* text, int32 recordNumber,
                                ConstStr255Param ruleName);

// Rules-tag replies: the 588-byte rules tag (zeroed by the caller) and the
// action kinds of the rule's actions, at most kRuleActionKindRoom of them.
constexpr int32 kRulesTagSize = 588;
constexpr int32 kRuleActionKindRoom = 64;
// Rules-tag fields: the rule-set name, the key (at most 64 characters, also
// read as the tag's sequence number) and the search-criteria name, all
// Pascal; the int32 version first (2) and, after a read, the int32 at 584:
// -1 when the object carries no tag.
constexpr int32 kRulesTagVersion = 0;
constexpr int32 kRulesTagSetName = 5;
constexpr int32 kRulesTagKey = 261;
constexpr int32 kRulesTagKeyRoom = 64;
constexpr int32 kRulesTagCriteria = 326;
constexpr int32 kRulesTagReadStatus = 584;
constexpr int32 kRulesTagCurrentVersion = 2;
// Request 2001 (a frame: database at +96 and UID at +104 of the argument
// record) and request 2002 (a page: the document's database at +88, the
// 1-based page number at +32); the tag buffer at +128; the action kinds come
// back in the int16 list at p0. 0 when the object has a rule (the kinds are
// then appended to *kinds); -1004 or -1005 when it has no tag.
int16 RequestFrameRuleTag(IDataBase* db, UID frame, uint8* rulesTag, std::vector<int32>* kinds);
int16 RequestPageRuleTag(const UIDRef& document, int32 pageNumber, uint8* rulesTag, std::vector<int32>* kinds);
// Request 2001 for a page item, with the caller's pointer in p0 (may be
// null). Answers the status; 0 with the tag filled.
int16 RequestItemRulesTag(IDataBase* db, UID item, uint8* rulesTag, void* callerPointer);
// Request 2003: stores the rules tag on the page item (database +96, UID
// +104, the tag +128). Answers the status.
int16 RequestSetItemRulesTag(IDataBase* db, UID item, const uint8* rulesTag);
// Request 2004: the same for page `pageNumber` (1-based) of the document.
int16 RequestSetPageRulesTag(const UIDRef& document, int32 pageNumber, const uint8* rulesTag);
// Request 2017: the name (Str255, cleared first) and type (may be null: 1
// link, 2 frame, 3 page) of the rule set at the index of the library.
int16 RequestRuleSetInfo(ConstStr255Param library, StringPtr name, int16* type, int32 index);
// True unless 2017 for index 0 of the current library reaches no rules plug-in.
bool IsRulesModuleAvailable();
// The current library has a rule set of that name (case ignored).
bool HasRuleSetNamed(ConstStr255Param name);
// Request 2014: the document's rule library as a new block (the caller's).
int16 RequestRuleLibraryStream(Ptr* stream, int32* length);
// A name of a rule set's references (a Pascal text of at most 31 characters).
struct rulesNameRec {
    uint8 bytes[32];
};
// One rules tag of a document as 2036 answers it: the set's name (Pascal,
// +0), a description (+256: the page number or the spread's name), the
// status text (+512), the int32 kind at +768 (1 link, 2 frame, 3 page), the
// tagged object's database and UID (+776, +784).
struct ruleStatusRec {
    uint8 bytes[808];
};
constexpr size_t kRuleStatusDescription = 256;
constexpr size_t kRuleStatusText = 512;
constexpr size_t kRuleStatusKind = 768;
constexpr size_t kRuleStatusDatabase = 776;
constexpr size_t kRuleStatusUID = 784;
// Request 2035: the field names the set's conditions use and the link names
// its actions use, appended to the lists (either may be null).
int16 RequestRuleSetReferences(ConstStr255Param library, ConstStr255Param ruleSet, K2Vector<rulesNameRec>* fieldNames,
                               K2Vector<rulesNameRec>* linkNames);
// Request 2036: the rule status entries of the document, appended to the list.
int16 RequestDocumentRuleStatus(const UIDRef& document, K2Vector<ruleStatusRec>* statusList);

// ---- Copy-fitting plug-in ('WZKK') ---------------------------------------------

// Request 906: the name of copy-fit setting `settingIndex` (1 to 10) into
// `name` (Str255; left as it was on failure). Answers the plug-in's int16
// result, or -1 when the message was not delivered or not taken.
int16 RequestTextrimSettingName(StringPtr name, int16 settingIndex);
// Request 907: copy-fit setting `settingIndex` (1 to 10) becomes the current
// one. Answers the plug-in's int16 result, or -1 when not delivered or taken.
int16 SelectTextrimSetting(int16 settingIndex);
// Request 909: whether the frame carries a copy-fit tag (the frame at +344
// and +352 of the request record; the plug-in answers the tag's setting
// index at +0, negative without a tag). False also when not taken.
bool RequestTextrimSettingOfFrame(IDataBase* db, UID frame);
// Request 913: the frame's own copy-fit setting becomes the current one;
// sent only for a text frame. Request 900: fits the frame with the current
// setting. Both answer the plug-in's int16 result, or -1 when the message
// was not sent, delivered or taken.
int16 UseTextrimSettingOfFrame(IDataBase* db, UID frame);
int16 RequestTextrimFitFrames(IDataBase* db, UID frame, int16 option);

// ---- Scripting plug-in ('WZKS') ------------------------------------------------

// Request 1201: runs the script `scriptName` (a name looked for in `folder`
// when given, or a path). When `answer` is given it receives the script's
// answer text, a malloc block the caller frees with free (null when none),
// and `answerLength` its length. Answers the message status: 0 the script
// ran, -1 no scripting plug-in took the request, else the scripting error.
int16 RunScriptThroughScripting(ConstStr255Param scriptName, const IDFile* folder, char** answer,
                                int32* answerLength);

// Request 1236 (status preset -1018): the page item's object-name record:
// the name (Str255), the note text (a new Memory Manager block the caller
// disposes of, or null), the flag byte and the values C, A and B. Any out may
// be null; the caller presets value A (18) when it wants a default. Answers
// the message status: 0 read, -1018 no scripting plug-in took it.
int16 RequestObjectNameRecord(IDataBase* db, UID item, StringPtr name, char** text, uint8* flag, int32* valueC,
                              int32* valueA, int32* valueB);
// Request 1259 (status preset -1018): writes the object-name record back.
// The flag and value C travel as int32, values A and B as the two halves of
// a 16-byte value. Answers the message status.
int16 SendObjectNameRecord(IDataBase* db, UID item, ConstStr255Param name, const char* text, uint8 flag,
                           int32 valueC, int32 valueA, int32 valueB);

// ---- Linear bar-code plug-in ('WZKk') ------------------------------------------
// Its own 2,440-byte request record goes in place of the reply; no params.

// Request 1106 (status preset -1018): the display text of the symbology
// that `keyword` names, into *text. Answers the message status: -1 for an
// unknown keyword, -1018 when no bar-code plug-in took it.
int16 RequestBarCodeTextOfKeyword(const PMString& keyword, PMString* text);
// Request 1100 (status preset -1): encodes *length bytes of data for a
// bar-code font in the symbology that the keyword names (Pascal, at +904).
// The plug-in takes a copy of the data in a block and replaces it by a new
// one holding the result (or its error text), which the caller gets in
// *buffer (the copy itself when no plug-in took the request); it sets the
// is-bar-code flag and a details text, and its length comes back into
// *length whatever the status. Answers the message status (0, -6300, -6301,
// -6302; -1 when no plug-in took it; -108 when the copy cannot be made).
constexpr int16 kBarCodeBadLength = -6300;
constexpr int16 kBarCodeNoMemory = memFullErr;
int16 RequestBarCodeEncode(ConstStr255Param keyword, const char* data, Ptr* buffer, int32* length, uint8 option,
                           uint8 utf8Flag, uint8* isBarCode, double size, PMString* details);

// ---- Group-picture plug-in ('WZKE') --------------------------------------------

// Request 56: places the group-picture file into the frame (arguments p0
// the document, p1 the frame (in and out), p2 and p3 null (no point), p4
// the file, p5 int16 frame action, p6 byte group-with-frame and p7 int16
// arrangement from the link record's three placement values, p8 to p10
// null (no inline placement, page 0)). The two options are not sent: the
// engine always places at the frame. Answers the message status: 0 placed,
// -1018 no group-picture plug-in took it, else its error. *placed (may be
// null) receives the item the plug-in handed back in p1: the new picture,
// or the frame when it made none.
int16 RequestPlaceMontageFile(const UIDRef& document, const UIDRef& frame, int16 option1, int16 option2,
                              const IDFile& file, const int16 placementValues[3], UIDRef* placed = nullptr);
// Request 57: the same with the group picture given by name (Pascal string)
// in p4, and no p10.
int16 RequestPlaceMontagePath(const UIDRef& document, const UIDRef& frame, int16 option1, int16 option2,
                              ConstStr255Param path, const int16 placementValues[3], UIDRef* placed = nullptr);

// Request 58: whether the item is a placed group picture (*isMontage) and
// belongs to a frame of the plug-in (*ofFrame); both bytes set together tell
// that the item is one to remove. Request 59: deletes that placed group
// picture. Both answer the message status: -1018 without the plug-in.
int16 RequestMontageFrameState(const UIDRef& item, uint8* isMontage, uint8* ofFrame);
int16 RequestDeleteMontageItem(const UIDRef& item);

// ---- URL service ('WZKl') -----------------------------------------------------

// Request 1319: the text found at `url` (UTF-8) is appended to *text; *code
// (when given) receives the transfer's code, written by the service as an
// int16 into its low half, so the caller's int32 is zeroed first. The engine's
// sender code goes in the reply. Answers -1708 when the message was not
// taken or the fetch failed (the service answers -6080 in the status), else
// the reply's int16 result.
int16 RequestURLText(const std::string& url, std::string* text, int32* code);

// ---- 2D bar-code plug-in ('Wzk6') ---------------------------------------------

// Request 1330 (status preset -1, the engine's sender code in the reply):
// with the make-EPS flag and data, the plug-in writes the frame's 2D bar code
// as an EPS file; without flags and data it only tells what it holds for the
// frame. Arguments p0 the frame's UIDRef, p1 and p2 the two flag bytes, p3
// the data bytes, p4 their int32 length (both may be null), p5 to p8 the
// outs: the has-settings byte, the EPS file, the stored settings version
// (int32) and the second answer byte (size mode 5); any out may be null. The
// plug-in answers in the status: -1708 when no plug-in took the request,
// else that answer (0, or the error of the EPS step that failed).
int16 RequestMake2DBarCodeEPS(const UIDRef& frame, uint8 makeEPS, uint8 writeBack, const char* data,
                              const int32* length, uint8* hasSettings, IDFile* epsFile, int32* settingsVersion,
                              uint8* secondFlag);

// ---- Label module ('WzkG', outside the suite) -------------------------------

// Request 1353 (status preset -1018): the page item's label pairs. *block
// receives a new Memory Manager block (16 header bytes, then the entries) that
// the caller disposes of, and *size its size; both are cleared first, so
// they stay null and 0 when no module answers. Answers the message status.
int16 RequestModuleG1353(IDataBase* db, UID item, int16 flag, Ptr* block, int32* size);

// ---- Output drivers: the pending step ------------------------------------------
// A driver's step request (530 to 534, 570, 572) is answered later by a job
// event (request 402) to the driver that sent it. One step is pending at a
// time; a new step replaces the recorded one.

// Records the step: the driver's module code (from the reply's sender field)
// and the step's request code; the pending reply area is zeroed.
void RecordPendingDriverStep(uint32 driverCode, int32 stepRequestCode);
// The module code of the driver whose step is pending, 0 when none.
uint32 GetPendingDriverCode();
// Sends request 402 to the pending driver with the result (+0), the step's
// request code (+4) and the sub-code as the extra byte (+8), then clears the
// pending step: each step is answered once. Does nothing when none is pending.
void SendDriverJobEvent(int32 result, int32 subCode);

// ---- 2D bar-code plug-in ('Wzk6'): bar codes in text frames ----------------

// Request 1334 (status preset -1, the engine's sender code in the reply): the
// data (length bytes, UTF-8) becomes the text frame's font-based 2D bar code.
// Arguments p0 the frame's UIDRef, p1 the data, p2 the int32 length, p3 and
// p4 the option bytes encode and store (the run is interactive), p5 and p6
// the two halves of a 16-byte value: the alert byte (set in interactive
// runs) and the status word the plug-in clears. The stop flag is not sent.
// Answers -1708 when no plug-in took it, else the builder's answer in the
// status (0 placed, 1 failed with the error mark placed).
int16 RequestCreate2DBarCode(const UIDRef& frame, const char* data, int32 length, uint8 flag1, uint8 interactive,
                             int16* stopFlag);

// Request 1334 in its update form: the text (UTF-8, its byte length in p2)
// becomes the frame's 2D bar code; p3 and p4 point to 0, p5 to 1 (bytes).
// Answers -1708 or the status, as above.
int16 RequestUpdate2DBarCode(const UIDRef& frame, const PMString& text);
// Request 1331: the plug-in deletes its temporary files (no arguments).
// Answers -1708 or the status.
int16 RequestClear2DBarCodeTempFiles();
// Request 1338: the data text of the frame's 2D bar-code settings into
// *text. Answers -1708 when no plug-in took it, else the status (-1 for a
// frame without settings).
int16 Request2DBarCodeTagSettings(const UIDRef& frame, PMString* text);

// ---- Link-data module ('WZKp', outside the suite) ----------------------------

// Request 1320 (status preset -1018): the three parts of the page item's
// joined data for the record. p0 the item's UIDRef, p1 the int32 record, then
// per part its block and int32 length (p2/p3, p4/p5, p6/p7); p8 stays null.
// The blocks stay the module's. The outs are cleared first, so they stay null
// and 0 when no module answers. Answers the message status.
int16 RequestLinkDataParts(const UIDRef& item, int32 record, Ptr parts[3], int32 lengths[3]);

// ---- Frame and page rules (rules requests 2001, 2002, 2006 and 2007) --------------

struct ddfRec;
struct databaseRec;

// The record that a rules tag's rules see follows the rule evaluation
// context: in a price session (1) the record whose key is the tag's key
// under the tag's search criteria of `definition`, found in `database`; in
// a merge (2) the record that the item's page takes for the tag's sequence
// number; none in other contexts. Either way the page notes the record of
// its sequence in the job link list. The evaluation carries the engine's
// two alert flags.

// Runs the rules that the frame itself carries: reads its rules tag (2001)
// and applies it (2006), the applied actions into `actions` (a rule-action
// list the caller zeroed). Nothing in rule context 3; a frame without a tag
// or without a rules plug-in answers 0. A failure of the rules shows the
// rule error and answers -2000.
int16 RunFrameRules(const UIDRef& frame, int16 ruleContext, ddfRec* definition, databaseRec* database,
                    uint8* actions, int16 preflightActive);
// Request 2007 for every page of spreads firstSpread..lastSpread (1-based)
// whose number lies in firstPage..lastPage (0, 0: every page) and that has a
// page rule (2002): the rules of the page applied. Nothing in rule context 3
// or while a preflight collects. A failure of the rules shows the rule error
// and answers -2000, which ends the walk.
int16 RunPageRules(const UIDRef& document, int32 firstSpread, int32 lastSpread, int32 firstPage, int32 lastPage,
                   int16 ruleContext, ddfRec* definition, databaseRec* database, int32 severalSets);
