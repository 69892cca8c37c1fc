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
#include <tuple>
#include <type_traits>

#include "common/ModuleBus.h"
#include "platform/mac/MacTypes.h"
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
// The copy-fitting record in place of the reply: 902 with taggedOnly, else 901.
int16 SendTextrimDocument(UIDRef document, bool8 taggedOnly, int32 value, int32 firstPage, int32 lastPage, bool8 flagA,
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
