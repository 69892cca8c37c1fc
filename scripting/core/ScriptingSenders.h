// The scripting plug-in's client side of the module bus: its router
// (SendModuleMessage, with its own table) and the senders through which the
// script methods reach the other plug-ins. Every sender has one shape:
//
//   zero the reply, the message and the parameter area -> copy each by-value
//   argument into the sender's frame and store its address (a pointer
//   argument as it is; nullptr leaves the slot zero) in slot k, in order ->
//   'WZKS' at reply offset 360 -> status -1, the code -> hand the message to
//   the receiver's session interface -> -1708 when the status is not 0,
//   else the reply's int16 result.
//
// SendRequest does all of that for any argument list; a sender is one call
// of it with the receiver, the code and the slots in order. Arguments that
// are pointers (int32*, Str255 buffers, PMString*, UIDRef*, char*, IDFile*)
// go as they are; values (int32, int16, bool8 as uint8, PMReal, UIDRef) are
// copied first. Outputs are valid only when the answer is 0.
#pragma once

#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <type_traits>

#include "common/ModuleBus.h"
#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Vector.h"
#include "platform/sdk/UIDRef.h"

class PMString;
class IDFile;

// The receivers of the senders: a module code, reached by its interface.
struct ScriptingReceiver {
    uint32 code;
};
inline constexpr ScriptingReceiver kToCorvane{kCorvaneModuleCode};
inline constexpr ScriptingReceiver kToTarifex{kTarifexModuleCode};
inline constexpr ScriptingReceiver kToScripting{kScriptingModuleCode};
inline constexpr ScriptingReceiver kToPDFDriver{kPDFDriverModuleCode};
inline constexpr ScriptingReceiver kToPPMLDriver{kPPMLDriverModuleCode};
inline constexpr ScriptingReceiver kToMontage{kMontageModuleCode};
inline constexpr ScriptingReceiver kToTextrim{kTextrimModuleCode};
inline constexpr ScriptingReceiver kToQueue{kQueueModuleCode};
inline constexpr ScriptingReceiver kToURLService{kURLServiceModuleCode};
inline constexpr ScriptingReceiver kToSQLSource{kSQLSourceModuleCode};
inline constexpr ScriptingReceiver kToHTTPSource{kHTTPSourceModuleCode};
inline constexpr ScriptingReceiver kToItemFields{kLabelModuleCode};

// The router: 0 when delivered, -1 when the code is not in the table or no
// plug-in offers its interface (the message is then untouched).
int32 SendModuleMessage(uint32 moduleCode, int32 ignored, ModuleMessage* message);

// Hands an assembled message to the receiver's session interface (not
// through the router's table) and forms the answer.
int16 DeliverScriptingRequest(uint32 moduleCode, ModuleRequest& request);

namespace scripting_send {
template <class T>
void Store(ModuleRequest& request, int32 k, T& value)
{
    using V = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<V, std::nullptr_t>)
        return;
    else if constexpr (std::is_pointer_v<V>)
        request.SetArg(k, value);
    else
        request.SetArg(k, &value);
}
}  // namespace scripting_send

template <class... Args>
int16 SendRequest(ScriptingReceiver to, int32 code, Args... args)
{
    ModuleRequest request(code);
    request.SetSenderCode(kScriptingModuleCode);
    std::tuple<Args...> copies(args...);   // the by-value arguments live here for the call
    int32 k = 0;
    std::apply([&](auto&... a) { (scripting_send::Store(request, k++, a), ...); }, copies);
    return DeliverScriptingRequest(to.code, request);
}

using bool8 = uint8;

// ---- Senders of the scripting plug-in's own requests and the routed ones ------

int16 SendGetScriptFileName(int32 index, char** name, int32* length);
// 1249: to the optimised-PostScript driver ('WzkD') when it is loaded, else
// to the PDF driver.
int16 SendSetOptPSPrintParams(ConstStringPtr printerUTF8, int32 a, bool8 b, bool8 c, ConstStringPtr d,
                              ConstStringPtr e, const char* f, bool8 g, int32 h, int32 i);
int16 SendSetPDFPrintParams(ConstStringPtr printerUTF8, int32 a, bool8 b, bool8 c, int32 d, ConstStringPtr e,
                            bool8 f, ConstStringPtr g, const char* h, bool8 i, bool8 j, bool8 k, const char* l);
int16 SendSetPSPrintParams(ConstStringPtr printerUTF8, int32 a, bool8 b, bool8 c, ConstStringPtr d, ConstStringPtr e,
                           const char* f);
// Page numbers and flag inline in the parameter area.
int16 SendSetOmitPage(UIDRef document, int32 page, bool8 omit);
int16 SendDeletePage(UIDRef document, int32 page);
// The copy-fitting record in place of the reply: 902 with taggedOnly, else 901;
// the int32 result at its start (-1708 when no plug-in answered).
int32 SendTextrimDocument(UIDRef document, bool8 taggedOnly, int32 value, int32 firstPage, int32 lastPage, bool8 flagA,
                          bool8 flagB, int32* out1, int32* out2, int32* out3);
// 1276 through the router to the module whose code (host byte order, the
// bytes swapped before routing) the caller gives.
int16 SendSendMessageToModule(const uint32* code, PMString* text, PMString* answer);

int16 SendStartPDFPrintSession();
int16 SendStartOptPSPrintSession();
int16 SendStartMergeSession();
int16 SendSetRecordRange(int32 first, int32 last, bool8 flag);
int16 SendSetLogFile(const char* path);
int16 SendSetAlertDisplay(bool8 show);
int16 SendGetSessionDocumentPath(PMString* path);

// ---- Merge sessions (Corvane) ---------------------------------------------------

// The files and the URL may be null; the engine copies what it keeps.
int16 SendInitializeMerge(UIDRef document, const IDFile* stateFile, int32 stateStep, const IDFile* commandFile,
                          int32 commandStep, int32* linkCount, int32* recordsPerDocument, const PMString* statusURL,
                          int32 urlStep);
int16 SendUpdateDocumentSetup(UIDRef document, ConstStringPtr definition, bool8 autoDelimiter);
int16 SendSetDataFile(const char* path, int32* recordCount);
int16 SendSetRecordRangeList(const PMString* ranges, const bool8* skipFirst);
int16 SendSetMergeParams(int32 first, int32 last, bool8 skipFirst, int32 perDocument, int32 kind, int32 fitting,
                         int32 wi, bool8 rn, bool8 ts, bool8 pg, bool8 ag, bool8 gm);
int16 SendStartBuildDocument();
int16 SendStartPreflightSession(const char* reportPath, const char* assetsPath, int32 dha, bool8 va, bool8 spi);
// The layout of 1206 and 567: two flags in, then the values of the status
// list; errors is the session's ten error codes.
struct SessionStatusOut {
    int32 state = 0, percent = 0, missingFonts = 0, oversetFrames = 0, missingPictures = 0;
    int32 pageSetsOmitted = 0, pageSetsPrinted = 0, pagesOmittedByRules = 0;
    int32 errors[10] = {};
    int32 counters[3] = {};
    int32 assetsFound = 0, assetsMissing = 0;
};
int16 SendGetMergeSessionStatus(bool8 cancel, bool8 idleStep, SessionStatusOut* out);
// The layout of 1203 and 566.
struct MergeStatisticsOut {
    int32 record = 0, page = 0, spread = 0;
    Str255 text1 = {};
    int32 documentPage = 0, documentSpread = 0, command = 0;
    UIDRef item;
    int32 number = 0;
    Str255 texts[4] = {};
};
int16 SendGetMergeStatistics(MergeStatisticsOut* out);
int16 SendGetSessionError(int32 place, int32 kind, int32* kindOut, int32* pageOut, StringPtr text,
                          void* position16, char** text2);
int16 SendCopyMergeSetup(UIDRef source, UIDRef destination, int16 replace, PMString* name);
int16 SendSwitchToTarifexMode();
int16 SendSwitchToCorvaneMode();
int16 SendSetRecordCopies(const int16* showDialog, const int32* copies, const PMString* copiesText, int32* copiesOut,
                          PMString* textOut, int32* confirmedOut);

// ---- Price sessions (Tarifex) --------------------------------------------------

int16 SendInitializeTarifexMerge(UIDRef document);
int16 SendUpdateTarifexDocumentSetup(UIDRef document, ConstStringPtr definition, bool8 autoDelimiter);
int16 SendSetTarifexDataFile(const char* path, int32* recordCount);
int16 SendSetTarifexPageRange(int32 first, int32 last);
int16 SendSetTarifexMergeParams(int32 first, int32 last, int32 fitting, int32 wi, bool8 pg, bool8 gm);
int16 SendStartTarifexMergeSession();
int16 SendStartTarifexUpdateSession();
int16 SendGetTarifexSessionStatus(bool8 cancel, bool8 idleStep, SessionStatusOut* out);
int16 SendGetTarifexMergeStatistics(MergeStatisticsOut* out);
int16 SendGetTarifexSearchKeys(PMString* keys, const PMString* separator, const int16* duplicates);

// ---- Output parameters and print sessions ---------------------------------------

int16 SendSetPPMLPrintParams(ConstStringPtr jobNameUTF8, int32 pageSets, bool8 subset, double width, double height,
                             double bleed, bool8 booklets, bool8 fonts, bool8 zip, ConstStringPtr printer,
                             const char* folder, const char* imageFolder, bool8 backup, bool8 passThru,
                             int32 elementType, int32 elementOPI, int32 eps1, int32 eps2, int32 flattener,
                             bool8 optimize, int32 vdpMode);
int16 SendStartPPMLPrintSession();
int16 SendStartPSPrintSession();
// Five strings, an int32 and a string (the asset list entry).
int16 SendGetAssetInfo(int32 index, PMString* name, PMString* usePath, PMString* kind, PMString* status,
                       PMString* foundPath, int32* httpStatus, PMString* message);
// texts 1 (UTF-8), 2, 3 and 6 as Pascal strings; 4 and 5 as new blocks.
int16 SendGetOutputListEntry(int32 index, StringPtr name, StringPtr text2, StringPtr text3, Ptr* path, Ptr* movedPath,
                             StringPtr printer);

// ---- Group pictures (montagekit) ----------------------------------------------

// Slots 2 and 3 go as null.
int16 SendPlaceMontage(UIDRef* frame, UIDRef* placed, const IDFile* file, int16 a, bool8 b, int16 c, int32 d, int32 e,
                       int32 f);
int16 SendPlaceMontageByPath(UIDRef* frame, UIDRef* placed, ConstStringPtr path, int16 a, bool8 b, int16 c, int32 d,
                             int32 e);

// ---- Link data, page items and variable links ------------------------------------

// The block outputs (data, text) are new Memory Manager blocks.
int16 SendGetLinkData(int32 record, ConstStringPtr name, ConstStringPtr key, bool8 flag, Ptr* data, int32* length,
                      Ptr* text, UIDRef* document);
int16 SendGetTarifexLinkData(int32 record, ConstStringPtr name, ConstStringPtr key, bool8 flag, Ptr* data,
                             int32* length, Ptr* text, UIDRef* document);
// The search criteria comes before the rule set here, after it in the slots.
int16 SendGetTarifexLinkDataByKey(ConstStringPtr key, ConstStringPtr name, ConstStringPtr criteria, ConstStringPtr rules,
                                  bool8 flag, Ptr* data, int32* length, Ptr* text, UIDRef* document);
int16 SendSetObjectRecordKey(UIDRef item, int32 key);
int16 SendAddTarifexTextVariableLink(UIDRef document, int32 a, int32 b, ConstStringPtr s3, ConstStringPtr s4,
                                     ConstStringPtr s5, ConstStringPtr s6, ConstStringPtr s7, bool8 f8, bool8 f9,
                                     ConstStringPtr s10, const char* c11);
int16 SendAddTextVariableLink(UIDRef document, int32 a, int32 b, ConstStringPtr s3, ConstStringPtr s4, ConstStringPtr s5,
                              ConstStringPtr s6, bool8 f7);
// The document is the 22nd argument (slot 0); the rest follow slots 1-24.
int16 SendGetTarifexVariableLinkInfo(int32 i1, ConstStringPtr s2, bool8 f3, int32* o4, StringPtr s5, int32* o6,
                                     int32* o7, int32* o8, bool8* b9, int32* o10, StringPtr s11, int32* o12, int32* o13,
                                     int32* o14, StringPtr s15, bool8* b16, StringPtr s17, StringPtr s18, int32* o19,
                                     bool8* b20, int32* o21, UIDRef* document, StringPtr s22, StringPtr s23,
                                     bool8* b24);
int16 SendGetVariableLinkInfo(int32 i1, ConstStringPtr s2, bool8 f3, int32* o4, StringPtr s5, int32* o6, int32* o7,
                              int32* o8, bool8* b9, int32* o10, StringPtr s11, int32* o12, int32* o13, int32* o14,
                              StringPtr s15, bool8* b16, StringPtr s17, StringPtr s18, int32* o19, bool8* b20,
                              int32* o21, UIDRef* document, StringPtr s22, StringPtr s23, bool8* b24);
// The document is the 7th argument (slot 0); the rest follow slots 1-21.
int16 SendGetTarifexSearchCriteriaInfo(int32 i1, ConstStringPtr s2, bool8 f3, int32* o4, StringPtr s5, int32* o6,
                                       UIDRef* document, int32* o7, bool8* b8, bool8* b9, StringPtr s10, bool8* b11,
                                       StringPtr s12, bool8* b13, StringPtr s14, StringPtr s15, bool8* b16,
                                       StringPtr s17, StringPtr s18, bool8* b19, StringPtr s20, StringPtr s21);
int16 SendAddTarifexObjectVariableLink(UIDRef item, ConstStringPtr s1, ConstStringPtr s2, ConstStringPtr s3,
                                       ConstStringPtr s4, ConstStringPtr s5, bool8 f6, bool8 f7, ConstStringPtr s8,
                                       const char* c9);
int16 SendAddObjectVariableLink(UIDRef item, ConstStringPtr s1, ConstStringPtr s2, ConstStringPtr s3, ConstStringPtr s4,
                                bool8 f5);
int16 SendGetTarifexObjectVariableLink(UIDRef item, StringPtr s1, StringPtr s2, StringPtr s3, StringPtr s4, StringPtr s5,
                                       StringPtr s6, StringPtr s7, StringPtr s8, char** c9, StringPtr s10, int32* o11,
                                       bool8* b12);
int16 SendGetObjectVariableLink(UIDRef item, StringPtr s1, StringPtr s2, StringPtr s3, StringPtr s4, StringPtr s5,
                                StringPtr s6, StringPtr s7, StringPtr s8, char** c9, StringPtr s10, int32* o11,
                                bool8* b12);
// The 4th and 5th arguments go to slots 18 and 19; the rest follow in order.
int16 SendGetNextTarifexTextVariableLink(UIDRef document, int32 i1, bool8 f2, bool8 f18, int32 i19, StringPtr s3,
                                         StringPtr s4, StringPtr s5, StringPtr s6, StringPtr s7, StringPtr s8,
                                         StringPtr s9, StringPtr s10, char** c11, char** c12, StringPtr s13, int32* o14,
                                         int32* o15, int32* o16, bool8* b17, double* d20, double* d21, double* d22,
                                         double* d23, bool8 f24);
int16 SendGetNextTextVariableLink(UIDRef document, int32 i1, bool8 f2, bool8 f18, int32 i19, StringPtr s3, StringPtr s4,
                                  StringPtr s5, StringPtr s6, StringPtr s7, StringPtr s8, StringPtr s9, StringPtr s10,
                                  char** c11, char** c12, StringPtr s13, int32* o14, int32* o15, int32* o16, bool8* b17,
                                  double* d20, double* d21, double* d22, double* d23, bool8 f24);
int16 SendChangeTarifexItemSearchKey(UIDRef item, ConstStringPtr key, int32* kind, int32* result);
int16 SendChangeItemSearchKey(UIDRef item, ConstStringPtr key, int32* kind, int32* result);
int16 SendSetTarifexObjectRule(UIDRef item, ConstStringPtr s1, ConstStringPtr s2, ConstStringPtr s3);
int16 SendGetTarifexObjectRule(UIDRef item, StringPtr s1, StringPtr s2, StringPtr s3, StringPtr s4, int32* o5);
int16 SendSetObjectRule(UIDRef item, ConstStringPtr s1, ConstStringPtr s2);
// Slot 3 goes as null.
int16 SendGetObjectRule(UIDRef item, StringPtr s1, StringPtr s2, StringPtr s4, int32* o5);

// ---- Resources and asset folders --------------------------------------------------

int16 SendPerformResourceCheck(UIDRef document, bool8 flag, int32* o2, int32* o3, int32* o4, int32* o5, int32* o6,
                               int32* o7, int32* o8, int32* o9);
int16 SendPerformTarifexResourceCheck(UIDRef document, bool8 flag, int32* o2, int32* o3, int32* o4, int32* o5,
                                      int32* o6, int32* o7, int32* o8, int32* o9);
int16 SendClearAssetFolders();
int16 SendClearTarifexAssetFolders();
int16 SendAddAssetFolder(const IDFile* folder, bool8 a, bool8 b, bool8 c, bool8 d);
int16 SendAddTarifexAssetFolder(const IDFile* folder, bool8 a, bool8 b, bool8 c, bool8 d);
int16 SendGetAssetFolders(bool8* a, bool8* b, bool8* c, bool8* d, K2Vector<PMString>* folders);
int16 SendGetTarifexAssetFolders(bool8* a, bool8* b, bool8* c, bool8* d, K2Vector<PMString>* folders);

// ---- Preferences, work files, tags ------------------------------------------------

int16 SendPrefsGetGeneralParams(bool8* b0, bool8* b1, bool8* b2, bool8* b3, bool8* b4, bool8* b5, bool8* b6, bool8* b7,
                                bool8* b8, bool8* b9, bool8* b10, bool8* b11);
int16 SendPrefsGetErrorParams(bool8* b0, bool8* b1, bool8* b2, bool8* b3, PMString* text, bool8* b5);
int16 SendPrefsGetDefaultStrings(PMString* s0, PMString* s1, PMString* s2, PMString* s3, PMString* s4);
int16 SendPrefsGetOutputParams(int32* i0, PMString* s1, bool8* b2, PMString* s3, int32* i4, bool8* b5, bool8* b6,
                               bool8* b7, bool8* b8, bool8* b9);
int16 SendPrefsSetGeneralParams(bool8 b0, bool8 b1, bool8 b2, bool8 b3, bool8 b4, bool8 b5, bool8 b6, bool8 b7, bool8 b8,
                                bool8 b9, bool8 b10, bool8 b11);
int16 SendPrefsSetErrorParams(bool8 b0, bool8 b1, bool8 b2, bool8 b3, ConstStringPtr text, bool8 b5);
int16 SendPrefsSetDefaultStrings(ConstStringPtr s0, ConstStringPtr s1, ConstStringPtr s2, ConstStringPtr s3,
                                 ConstStringPtr s4);
int16 SendPrefsSetOutputParams(int32 i0, ConstStringPtr s1, bool8 b2, ConstStringPtr s3, int32 i4, bool8 b5, bool8 b6,
                               bool8 b7, bool8 b8, bool8 b9);
int16 SendDeleteWorkFiles(bool8 a, bool8 b, int32 c, int32 d);
int16 SendDeleteTarifexWorkFiles(bool8 a, bool8 b, int32 c, int32 d);
int16 SendConvertTextTags(UIDRef document, bool8 flag);
int16 SendConvertTarifexTextTags(UIDRef document, bool8 flag);

// ---- Record definitions, fields and rules --------------------------------------------

// The Ptr* outputs receive new C-text blocks.
int16 SendGetRecordDefinitionInfo(int32 i0, ConstStringPtr name, int32* o2, StringPtr s3, int32* o4, StringPtr s5,
                                  bool8* b6, int32* o7, StringPtr s8, StringPtr s9, int32* o10, Ptr* p11, Ptr* p12,
                                  Ptr* p13, StringPtr s14, Ptr* p15, Ptr* p16, Ptr* p17, Ptr* p18, bool8* b19,
                                  bool8* b20, int32* o21, StringPtr s22, Ptr* p23, Ptr* p24, Ptr* p25);
int16 SendGetTarifexRecordDefinitionInfo(int32 i0, ConstStringPtr name, int32* o2, StringPtr s3, int32* o4,
                                         StringPtr s5, bool8* b6, int32* o7, StringPtr s8, StringPtr s9, int32* o10,
                                         Ptr* p11, Ptr* p12, Ptr* p13, StringPtr s14, Ptr* p15, Ptr* p16, Ptr* p17,
                                         Ptr* p18, bool8* b19, bool8* b20, int32* o21, StringPtr s22, Ptr* p23,
                                         Ptr* p24, Ptr* p25);
int16 SendGetFieldInfo(int32 index, ConstStringPtr name, int32* o2, StringPtr s3);
int16 SendGetTarifexFieldInfo(int32 index, ConstStringPtr name, int32* o2, StringPtr s3);
int16 SendGetRuleInfo(int32 index, ConstStringPtr name, int32* o2, StringPtr s3, int32* o4);
int16 SendGetTarifexRuleInfo(int32 index, ConstStringPtr name, int32* o2, StringPtr s3, int32* o4);
int16 SendLookupTarifexFieldValue(ConstStringPtr s0, const PMString* value, ConstStringPtr s2, bool8 a, bool8 b,
                                  bool8 c, K2Vector<std::pair<PMString, int32>>* entries);
int16 SendLookupFieldValue(ConstStringPtr s0, const PMString* value, ConstStringPtr s2, bool8 a, bool8 b, bool8 c,
                           K2Vector<std::pair<PMString, int32>>* entries);
int16 SendExportRecordDefinitionsFile(const char* path);
int16 SendImportRecordDefinitionsFile(const char* path);

// ---- Documents and labels ------------------------------------------------------------

// The 13th argument goes to slot 7, arguments 8-12 to slots 8-12.
int16 SendSetLabelLayoutParams(UIDRef* document, const bool8* b1, const int32* i2, const bool8* b3, const int32* i4,
                               const bool8* b5, const bool8* b6, int32* o8, int32* o9, int32* o10, bool8* b11,
                               bool8* b12, int32* o7);
int16 SendGetDocumentTagsReport(UIDRef* document, PMString* report, const int16* i2, PMString* s3, const int16* i4,
                                const bool8* b5, const bool8* b6);
int16 SendOpenDocumentPath(const IDFile* file);
int16 SendOpenDocumentDone();
int16 SendGetWorkingDocument(PMString* path, UIDRef* document);

// ---- Outside modules, queue and URL service ---------------------------------------------

int16 SendRunSqlModuleRequest(ConstStringPtr s0, ConstStringPtr s1, ConstStringPtr s2);
int16 SendRunHttpModuleRequest(ConstStringPtr s0, ConstStringPtr s1, ConstStringPtr s2);
int16 SendGetItemFieldData(UIDRef item, int32* o1, StringPtr s2, StringPtr s3, StringPtr s4, StringPtr s5);
int16 SendAddItemTextField(UIDRef* item, const PMString* s1, const int32* i2, const PMString* s3, const int32* i4,
                           const bool8* b5, const bool8* b6, const bool8* b7);
int16 SendPostQueueStatus(const PMString* status, PMString* answer, const PMString* s2);
int16 SendStartHotFolderWatcher(const PMString* folder);
int16 SendStopHotFolderWatcher();
int16 SendGetQueueLinkText(PMString* text);
int16 SendStopQueueLink();
int16 SendHttpGetText(const std::string* url, std::string* text, int32* code);
int16 SendHttpDownloadFile(const std::string* url, const std::string* target, int64* time, int32* code,
                           std::string* error, int64* httpStatus);
