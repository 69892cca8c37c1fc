// The router and the senders of the scripting plug-in (see
// ScriptingSenders.h).
#include "scripting/core/ScriptingSenders.h"

#include "platform/sdk/ISession.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

// The copy-fitting plug-in's request record: 360 bytes zeroed of it.
constexpr size_t kTextrimRecordSize = 368;
constexpr size_t kTextrimZeroed = 360;

InterfacePtr<IModuleInterface> QueryReceiver(uint32 code)
{
    ISession* session = GetExecutionContextSession();
    const PMIID iid = ModuleInterfaceID(code);
    if (!session || iid == kInvalidInterfaceID)
        return {};
    return InterfacePtr<IModuleInterface>(session, iid);
}

int16 Answer(const ModuleRequest& request)
{
    if (request.Status() != 0)
        return kModuleNoAnswer;
    return const_cast<ModuleRequest&>(request).Reply().Result();
}

}  // namespace

int32 SendModuleMessage(uint32 moduleCode, int32 ignored, ModuleMessage* message)
{
    return RouteModuleMessage(kScriptlinkRoutingCodes, moduleCode, ignored, message);
}

int16 DeliverScriptingRequest(uint32 moduleCode, ModuleRequest& request)
{
    if (InterfacePtr<IModuleInterface> receiver = QueryReceiver(moduleCode))
        receiver->HandleModuleMessage(&request.Message());
    return Answer(request);
}

int16 SendGetScriptFileName(int32 index, char** name, int32* length)
{
    return SendRequest(kToScripting, 1202, index, name, length);
}

int16 SendSetOptPSPrintParams(ConstStringPtr printerUTF8, int32 a, bool8 b, bool8 c, ConstStringPtr d,
                              ConstStringPtr e, const char* f, bool8 g, int32 h, int32 i)
{
    const ScriptingReceiver to = QueryReceiver(kOPSDriverModuleCode) ? ScriptingReceiver{kOPSDriverModuleCode}
                                                                     : kToPDFDriver;
    return SendRequest(to, 1249, printerUTF8, a, b, c, d, e, f, g, h, i);
}

int16 SendSetPDFPrintParams(ConstStringPtr printerUTF8, int32 a, bool8 b, bool8 c, int32 d, ConstStringPtr e,
                            bool8 f, ConstStringPtr g, const char* h, bool8 i, bool8 j, bool8 k, const char* l)
{
    return SendRequest(kToPDFDriver, 1245, printerUTF8, a, b, c, d, e, f, g, h, i, j, k, l);
}

int16 SendSetPSPrintParams(ConstStringPtr printerUTF8, int32 a, bool8 b, bool8 c, ConstStringPtr d, ConstStringPtr e,
                           const char* f)
{
    return SendRequest(kToPDFDriver, 1247, printerUTF8, a, b, c, d, e, f);
}

int16 SendSetOmitPage(UIDRef document, int32 page, bool8 omit)
{
    ModuleRequest request(541);
    request.SetSenderCode(kScriptingModuleCode);
    request.SetArg(0, &document);
    request.Params().Set<uint8>(0, 1);
    request.Params().Set<uint8>(1, omit);
    request.Params().Set<int32>(100, page);
    return DeliverScriptingRequest(kCorvaneModuleCode, request);
}

int16 SendDeletePage(UIDRef document, int32 page) { return SendRequest(kToCorvane, 579, document, page); }

int16 SendTextrimDocument(UIDRef document, bool8 taggedOnly, int32 value, int32 firstPage, int32 lastPage, bool8 flagA,
                          bool8 flagB, int32* out1, int32* out2, int32* out3)
{
    ModuleRequest request(taggedOnly ? 902 : 901);
    uint8 record[kTextrimRecordSize];
    std::memset(record, 0, kTextrimZeroed);
    std::memset(record + kTextrimZeroed, 0, kTextrimRecordSize - kTextrimZeroed);
    auto put16 = [&](size_t at, int16 v) { std::memcpy(record + at, &v, sizeof v); };
    put16(4, int16(value));
    put16(10, int16(firstPage));
    put16(12, int16(lastPage));
    record[15] = flagA;
    record[16] = flagB;
    const uint32 code = kScriptingModuleCode;
    std::memcpy(record + 336, &code, sizeof code);
    std::memcpy(record + 344, &document.db, sizeof document.db);
    std::memcpy(record + 352, &document.uid, sizeof document.uid);
    request.UseRecord(record);
    if (InterfacePtr<IModuleInterface> receiver = QueryReceiver(kTextrimModuleCode))
        receiver->HandleModuleMessage(&request.Message());
    if (request.Status() != 0)
        return kModuleNoAnswer;
    int32* outs[] = {out1, out2, out3};
    for (int i = 0; i < 3; ++i)
        if (outs[i])
            std::memcpy(outs[i], record + 20 + 4 * i, sizeof(int32));
    int16 result;
    std::memcpy(&result, record, sizeof result);
    return result;
}

int16 SendSendMessageToModule(const uint32* code, PMString* text, PMString* answer)
{
    if (!code)
        return kModuleNoAnswer;
    const uint32 c = *code;
    const uint32 swapped = (c >> 24) | ((c >> 8) & 0xFF00) | ((c << 8) & 0xFF0000) | (c << 24);
    ModuleRequest request(1276);
    request.SetSenderCode(kScriptingModuleCode);
    request.SetArg(0, text);
    request.SetArg(1, answer);
    SendModuleMessage(swapped, 0, &request.Message());
    return Answer(request);
}

int16 SendStartPDFPrintSession() { return SendRequest(kToCorvane, 1246); }
int16 SendStartOptPSPrintSession() { return SendRequest(kToCorvane, 1250); }
int16 SendStartMergeSession() { return SendRequest(kToCorvane, 1211); }
int16 SendSetRecordRange(int32 first, int32 last, bool8 flag) { return SendRequest(kToCorvane, 506, first, last, flag); }
int16 SendSetLogFile(const char* path) { return SendRequest(kToCorvane, 1204, path); }
int16 SendSetAlertDisplay(bool8 show) { return SendRequest(kToCorvane, 1213, show); }
int16 SendGetSessionDocumentPath(PMString* path) { return SendRequest(kToCorvane, 1277, path); }

int16 SendInitializeMerge(UIDRef document, const IDFile* stateFile, int32 stateStep, const IDFile* commandFile,
                          int32 commandStep, int32* linkCount, int32* recordsPerDocument, const PMString* statusURL,
                          int32 urlStep)
{
    return SendRequest(kToCorvane, 508, document, stateFile, stateStep, commandFile, commandStep, linkCount,
                       recordsPerDocument, statusURL, urlStep);
}

int16 SendUpdateDocumentSetup(UIDRef document, ConstStringPtr definition, bool8 autoDelimiter)
{
    return SendRequest(kToCorvane, 1207, document, definition, autoDelimiter);
}

int16 SendSetDataFile(const char* path, int32* recordCount) { return SendRequest(kToCorvane, 1209, path, recordCount); }

int16 SendSetRecordRangeList(const PMString* ranges, const bool8* skipFirst)
{
    return SendRequest(kToCorvane, 610, ranges, skipFirst, nullptr, nullptr);
}

int16 SendSetMergeParams(int32 first, int32 last, bool8 skipFirst, int32 perDocument, int32 kind, int32 fitting,
                         int32 wi, bool8 rn, bool8 ts, bool8 pg, bool8 ag, bool8 gm)
{
    return SendRequest(kToCorvane, 1205, first, last, skipFirst, perDocument, kind, fitting, wi, rn, ts, pg, ag, gm);
}

int16 SendStartBuildDocument() { return SendRequest(kToCorvane, 1212); }

int16 SendStartPreflightSession(const char* reportPath, const char* assetsPath, int32 dha, bool8 va, bool8 spi)
{
    return SendRequest(kToCorvane, 1240, reportPath, assetsPath, dha, va, spi);
}

namespace {

int16 SendSessionStatus(ScriptingReceiver to, int32 code, bool8 cancel, bool8 idleStep, SessionStatusOut* o)
{
    return SendRequest(to, code, cancel, idleStep, &o->state, &o->percent, &o->missingFonts, &o->oversetFrames,
                       &o->missingPictures, &o->pageSetsOmitted, &o->pageSetsPrinted, &o->pagesOmittedByRules,
                       o->errors, &o->counters[0], &o->counters[1], &o->counters[2], &o->assetsFound,
                       &o->assetsMissing);
}

int16 SendStatistics(ScriptingReceiver to, int32 code, MergeStatisticsOut* o)
{
    return SendRequest(to, code, &o->record, &o->page, &o->spread, o->text1, &o->documentPage, &o->documentSpread,
                       &o->command, &o->item, &o->number, o->texts[0], o->texts[1], o->texts[2], o->texts[3]);
}

}  // namespace

int16 SendGetMergeSessionStatus(bool8 cancel, bool8 idleStep, SessionStatusOut* out)
{
    return SendSessionStatus(kToCorvane, 1206, cancel, idleStep, out);
}

int16 SendGetMergeStatistics(MergeStatisticsOut* out) { return SendStatistics(kToCorvane, 1203, out); }

int16 SendGetSessionError(int32 place, int32 kind, int32* kindOut, int32* pageOut, StringPtr text, void* position16,
                          char** text2)
{
    return SendRequest(kToCorvane, 1235, place, kind, kindOut, pageOut, text, position16, text2);
}

int16 SendCopyMergeSetup(UIDRef source, UIDRef destination, int16 replace, PMString* name)
{
    return SendRequest(kToCorvane, 1260, source, destination, replace, name);
}

int16 SendSwitchToTarifexMode() { return SendRequest(kToCorvane, 1262); }
int16 SendSwitchToCorvaneMode() { return SendRequest(kToCorvane, 1263); }

int16 SendSetRecordCopies(const int16* showDialog, const int32* copies, const PMString* copiesText, int32* copiesOut,
                          PMString* textOut, int32* confirmedOut)
{
    return SendRequest(kToCorvane, 613, showDialog, copies, copiesText, confirmedOut, copiesOut, textOut);
}

int16 SendInitializeTarifexMerge(UIDRef document) { return SendRequest(kToTarifex, 550, document); }

int16 SendUpdateTarifexDocumentSetup(UIDRef document, ConstStringPtr definition, bool8 autoDelimiter)
{
    return SendRequest(kToTarifex, 558, document, definition, autoDelimiter);
}

int16 SendSetTarifexDataFile(const char* path, int32* recordCount)
{
    return SendRequest(kToTarifex, 559, path, recordCount);
}

int16 SendSetTarifexPageRange(int32 first, int32 last) { return SendRequest(kToTarifex, 560, first, last); }

int16 SendSetTarifexMergeParams(int32 first, int32 last, int32 fitting, int32 wi, bool8 pg, bool8 gm)
{
    return SendRequest(kToTarifex, 561, first, last, fitting, wi, pg, gm);
}

int16 SendStartTarifexMergeSession() { return SendRequest(kToTarifex, 562); }
int16 SendStartTarifexUpdateSession() { return SendRequest(kToCorvane, 1273); }

int16 SendGetTarifexSessionStatus(bool8 cancel, bool8 idleStep, SessionStatusOut* out)
{
    return SendSessionStatus(kToTarifex, 567, cancel, idleStep, out);
}

int16 SendGetTarifexMergeStatistics(MergeStatisticsOut* out) { return SendStatistics(kToTarifex, 566, out); }

int16 SendGetTarifexSearchKeys(PMString* keys, const PMString* separator, const int16* duplicates)
{
    return SendRequest(kToTarifex, 568, keys, separator, duplicates);
}

int16 SendSetPPMLPrintParams(ConstStringPtr jobNameUTF8, int32 pageSets, bool8 subset, double width, double height,
                             double bleed, bool8 booklets, bool8 fonts, bool8 zip, ConstStringPtr printer,
                             const char* folder, const char* imageFolder, bool8 backup, bool8 passThru,
                             int32 elementType, int32 elementOPI, int32 eps1, int32 eps2, int32 flattener,
                             bool8 optimize, int32 vdpMode)
{
    return SendRequest(kToPPMLDriver, 1215, jobNameUTF8, pageSets, subset, width, height, bleed, booklets, fonts, zip,
                       printer, folder, imageFolder, backup, passThru, elementType, elementOPI, eps1, eps2, flattener,
                       optimize, vdpMode);
}

int16 SendStartPPMLPrintSession() { return SendRequest(kToCorvane, 1210); }
int16 SendStartPSPrintSession() { return SendRequest(kToCorvane, 1248); }

int16 SendGetAssetInfo(int32 index, PMString* name, PMString* usePath, PMString* kind, PMString* status,
                       PMString* foundPath, int32* httpStatus, PMString* message)
{
    return SendRequest(kToCorvane, 1241, index, name, usePath, kind, status, foundPath, httpStatus, message);
}

int16 SendGetOutputListEntry(int32 index, StringPtr name, StringPtr text2, StringPtr text3, Ptr* path, Ptr* movedPath,
                             StringPtr printer)
{
    return SendRequest(kToCorvane, 1251, index, name, text2, text3, path, movedPath, printer);
}
