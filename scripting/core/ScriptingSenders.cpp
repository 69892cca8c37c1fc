// The router and the senders of the scripting plug-in (see
// ScriptingSenders.h).
#include "scripting/core/ScriptingSenders.h"

#include "platform/sdk/ISession.h"
#include "platform/sdk/PMString.h"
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
    // Scripts count pages from 1; the engine's page list from 0.
    request.Params().Set<int32>(100, page - 1);
    return DeliverScriptingRequest(kCorvaneModuleCode, request);
}

int16 SendDeletePage(UIDRef document, int32 page) { return SendRequest(kToCorvane, 579, document, page - 1); }

int32 SendTextrimDocument(UIDRef document, bool8 taggedOnly, int32 value, int32 firstPage, int32 lastPage, bool8 flagA,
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
    // The plug-in writes an int32: its own statuses (0xF4B0A) do not fit an int16.
    int32 result;
    std::memcpy(&result, record, sizeof result);
    return result;
}

int16 SendSendMessageToModule(const uint32* code, PMString* text, PMString* answer)
{
    if (!code)
        return kModuleNoAnswer;
    // The caller has already formed the code with its first character most
    // significant, as the router keys its receivers.
    ModuleRequest request(1276);
    request.SetSenderCode(kScriptingModuleCode);
    request.SetArg(0, text);
    request.SetArg(1, answer);
    SendModuleMessage(*code, 0, &request.Message());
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

int16 SendPlaceMontage(UIDRef* frame, UIDRef* placed, const IDFile* file, int16 a, bool8 b, int16 c, int32 d, int32 e,
                       int32 f)
{
    return SendRequest(kToMontage, 56, frame, placed, nullptr, nullptr, file, a, b, c, d, e, f);
}

int16 SendPlaceMontageByPath(UIDRef* frame, UIDRef* placed, ConstStringPtr path, int16 a, bool8 b, int16 c, int32 d,
                             int32 e)
{
    return SendRequest(kToMontage, 57, frame, placed, nullptr, nullptr, path, a, b, c, d, e);
}

// 1208 and 1238 in the engine's slots: the rule-set name third, then the
// flag and the three answers, the document last.
int16 SendGetLinkData(int32 record, ConstStringPtr name, ConstStringPtr key, bool8 flag, Ptr* data, int32* length,
                      Ptr* text, UIDRef* document)
{
    return SendRequest(kToCorvane, 1208, record, name, key, flag, data, length, text, document);
}

int16 SendGetTarifexLinkData(int32 record, ConstStringPtr name, ConstStringPtr key, bool8 flag, Ptr* data,
                             int32* length, Ptr* text, UIDRef* document)
{
    return SendRequest(kToTarifex, 1238, record, name, key, flag, data, length, text, document);
}

int16 SendGetTarifexLinkDataByKey(ConstStringPtr key, ConstStringPtr name, ConstStringPtr criteria, ConstStringPtr rules,
                                  bool8 flag, Ptr* data, int32* length, Ptr* text, UIDRef* document)
{
    return SendRequest(kToTarifex, 1242, key, name, rules, criteria, flag, data, length, text, document);
}

int16 SendSetObjectRecordKey(UIDRef item, int32 key) { return SendRequest(kToCorvane, 1216, item, key); }

int16 SendAddTarifexTextVariableLink(UIDRef document, int32 a, int32 b, ConstStringPtr s3, ConstStringPtr s4,
                                     ConstStringPtr s5, ConstStringPtr s6, ConstStringPtr s7, bool8 f8, bool8 f9,
                                     ConstStringPtr s10, const char* c11)
{
    return SendRequest(kToTarifex, 557, document, a, b, s3, s4, s5, s6, s7, f8, f9, s10, c11);
}

int16 SendAddTextVariableLink(UIDRef document, int32 a, int32 b, ConstStringPtr s3, ConstStringPtr s4, ConstStringPtr s5,
                              ConstStringPtr s6, bool8 f7)
{
    return SendRequest(kToTarifex, 1271, document, a, b, s3, s4, s5, s6, f7);
}

namespace {

int16 SendVariableLinkInfo(ScriptingReceiver to, int32 code, int32 i1, ConstStringPtr s2, bool8 f3, int32* o4,
                           StringPtr s5, int32* o6, int32* o7, int32* o8, bool8* b9, int32* o10, StringPtr s11,
                           int32* o12, int32* o13, int32* o14, StringPtr s15, bool8* b16, StringPtr s17, StringPtr s18,
                           int32* o19, bool8* b20, int32* o21, UIDRef* document, StringPtr s22, StringPtr s23,
                           bool8* b24)
{
    return SendRequest(to, code, document, i1, s2, f3, o4, s5, o6, o7, o8, b9, o10, s11, o12, o13, o14, s15, b16, s17,
                       s18, o19, b20, o21, s22, s23, b24);
}

int16 SendObjectVariableLink(ScriptingReceiver to, int32 code, UIDRef item, StringPtr s1, StringPtr s2, StringPtr s3,
                             StringPtr s4, StringPtr s5, StringPtr s6, StringPtr s7, StringPtr s8, char** c9,
                             StringPtr s10, int32* o11, bool8* b12)
{
    return SendRequest(to, code, item, s1, s2, s3, s4, s5, s6, s7, s8, c9, s10, o11, b12);
}

int16 SendNextTextVariableLink(ScriptingReceiver to, int32 code, UIDRef document, int32 i1, bool8 f2, bool8 f18,
                               int32 i19, StringPtr s3, StringPtr s4, StringPtr s5, StringPtr s6, StringPtr s7,
                               StringPtr s8, StringPtr s9, StringPtr s10, char** c11, char** c12, StringPtr s13,
                               int32* o14, int32* o15, int32* o16, bool8* b17, double* d20, double* d21, double* d22,
                               double* d23, bool8 f24)
{
    return SendRequest(to, code, document, i1, f2, s3, s4, s5, s6, s7, s8, s9, s10, c11, c12, s13, o14, o15, o16, b17,
                       f18, i19, d20, d21, d22, d23, f24);
}

}  // namespace

int16 SendGetTarifexVariableLinkInfo(int32 i1, ConstStringPtr s2, bool8 f3, int32* o4, StringPtr s5, int32* o6,
                                     int32* o7, int32* o8, bool8* b9, int32* o10, StringPtr s11, int32* o12, int32* o13,
                                     int32* o14, StringPtr s15, bool8* b16, StringPtr s17, StringPtr s18, int32* o19,
                                     bool8* b20, int32* o21, UIDRef* document, StringPtr s22, StringPtr s23,
                                     bool8* b24)
{
    return SendVariableLinkInfo(kToTarifex, 590, i1, s2, f3, o4, s5, o6, o7, o8, b9, o10, s11, o12, o13, o14, s15, b16,
                                s17, s18, o19, b20, o21, document, s22, s23, b24);
}

int16 SendGetVariableLinkInfo(int32 i1, ConstStringPtr s2, bool8 f3, int32* o4, StringPtr s5, int32* o6, int32* o7,
                              int32* o8, bool8* b9, int32* o10, StringPtr s11, int32* o12, int32* o13, int32* o14,
                              StringPtr s15, bool8* b16, StringPtr s17, StringPtr s18, int32* o19, bool8* b20,
                              int32* o21, UIDRef* document, StringPtr s22, StringPtr s23, bool8* b24)
{
    return SendVariableLinkInfo(kToCorvane, 594, i1, s2, f3, o4, s5, o6, o7, o8, b9, o10, s11, o12, o13, o14, s15, b16,
                                s17, s18, o19, b20, o21, document, s22, s23, b24);
}

int16 SendGetTarifexSearchCriteriaInfo(int32 i1, ConstStringPtr s2, bool8 f3, int32* o4, StringPtr s5, int32* o6,
                                       UIDRef* document, int32* o7, bool8* b8, bool8* b9, StringPtr s10, bool8* b11,
                                       StringPtr s12, bool8* b13, StringPtr s14, StringPtr s15, bool8* b16,
                                       StringPtr s17, StringPtr s18, bool8* b19, StringPtr s20, StringPtr s21)
{
    return SendRequest(kToTarifex, 622, document, i1, s2, f3, o4, s5, o6, o7, b8, b9, s10, b11, s12, b13, s14, s15, b16,
                       s17, s18, b19, s20, s21);
}

int16 SendAddTarifexObjectVariableLink(UIDRef item, ConstStringPtr s1, ConstStringPtr s2, ConstStringPtr s3,
                                       ConstStringPtr s4, ConstStringPtr s5, bool8 f6, bool8 f7, ConstStringPtr s8,
                                       const char* c9)
{
    return SendRequest(kToTarifex, 1244, item, s1, s2, s3, s4, s5, f6, f7, s8, c9);
}

int16 SendAddObjectVariableLink(UIDRef item, ConstStringPtr s1, ConstStringPtr s2, ConstStringPtr s3, ConstStringPtr s4,
                                bool8 f5)
{
    return SendRequest(kToTarifex, 1270, item, s1, s2, s3, s4, f5);
}

int16 SendGetTarifexObjectVariableLink(UIDRef item, StringPtr s1, StringPtr s2, StringPtr s3, StringPtr s4, StringPtr s5,
                                       StringPtr s6, StringPtr s7, StringPtr s8, char** c9, StringPtr s10, int32* o11,
                                       bool8* b12)
{
    return SendObjectVariableLink(kToTarifex, 591, item, s1, s2, s3, s4, s5, s6, s7, s8, c9, s10, o11, b12);
}

int16 SendGetObjectVariableLink(UIDRef item, StringPtr s1, StringPtr s2, StringPtr s3, StringPtr s4, StringPtr s5,
                                StringPtr s6, StringPtr s7, StringPtr s8, char** c9, StringPtr s10, int32* o11,
                                bool8* b12)
{
    return SendObjectVariableLink(kToCorvane, 598, item, s1, s2, s3, s4, s5, s6, s7, s8, c9, s10, o11, b12);
}

int16 SendGetNextTarifexTextVariableLink(UIDRef document, int32 i1, bool8 f2, bool8 f18, int32 i19, StringPtr s3,
                                         StringPtr s4, StringPtr s5, StringPtr s6, StringPtr s7, StringPtr s8,
                                         StringPtr s9, StringPtr s10, char** c11, char** c12, StringPtr s13, int32* o14,
                                         int32* o15, int32* o16, bool8* b17, double* d20, double* d21, double* d22,
                                         double* d23, bool8 f24)
{
    return SendNextTextVariableLink(kToTarifex, 592, document, i1, f2, f18, i19, s3, s4, s5, s6, s7, s8, s9, s10, c11,
                                    c12, s13, o14, o15, o16, b17, d20, d21, d22, d23, f24);
}

int16 SendGetNextTextVariableLink(UIDRef document, int32 i1, bool8 f2, bool8 f18, int32 i19, StringPtr s3, StringPtr s4,
                                  StringPtr s5, StringPtr s6, StringPtr s7, StringPtr s8, StringPtr s9, StringPtr s10,
                                  char** c11, char** c12, StringPtr s13, int32* o14, int32* o15, int32* o16, bool8* b17,
                                  double* d20, double* d21, double* d22, double* d23, bool8 f24)
{
    return SendNextTextVariableLink(kToCorvane, 597, document, i1, f2, f18, i19, s3, s4, s5, s6, s7, s8, s9, s10, c11,
                                    c12, s13, o14, o15, o16, b17, d20, d21, d22, d23, f24);
}

int16 SendChangeTarifexItemSearchKey(UIDRef item, ConstStringPtr key, int32* kind, int32* result)
{
    return SendRequest(kToTarifex, 553, item, key, kind, result);
}

int16 SendChangeItemSearchKey(UIDRef item, ConstStringPtr key, int32* kind, int32* result)
{
    return SendRequest(kToCorvane, 628, item, key, kind, result);
}

int16 SendSetTarifexObjectRule(UIDRef item, ConstStringPtr s1, ConstStringPtr s2, ConstStringPtr s3)
{
    return SendRequest(kToTarifex, 624, item, s1, s2, s3);
}

int16 SendGetTarifexObjectRule(UIDRef item, StringPtr s1, StringPtr s2, StringPtr s3, StringPtr s4, int32* o5)
{
    return SendRequest(kToTarifex, 625, item, s1, s2, s3, s4, o5);
}

int16 SendSetObjectRule(UIDRef item, ConstStringPtr s1, ConstStringPtr s2)
{
    return SendRequest(kToCorvane, 626, item, s1, s2);
}

int16 SendGetObjectRule(UIDRef item, StringPtr s1, StringPtr s2, StringPtr s4, int32* o5)
{
    return SendRequest(kToCorvane, 627, item, s1, s2, nullptr, s4, o5);
}

int16 SendPerformResourceCheck(UIDRef document, bool8 flag, int32* o2, int32* o3, int32* o4, int32* o5, int32* o6,
                               int32* o7, int32* o8, int32* o9)
{
    return SendRequest(kToCorvane, 1220, document, flag, o2, o3, o4, o5, o6, o7, o8, o9);
}

int16 SendPerformTarifexResourceCheck(UIDRef document, bool8 flag, int32* o2, int32* o3, int32* o4, int32* o5,
                                      int32* o6, int32* o7, int32* o8, int32* o9)
{
    return SendRequest(kToCorvane, 1264, document, flag, o2, o3, o4, o5, o6, o7, o8, o9);
}

int16 SendClearAssetFolders() { return SendRequest(kToCorvane, 1221); }
int16 SendClearTarifexAssetFolders() { return SendRequest(kToCorvane, 1266); }

int16 SendAddAssetFolder(const IDFile* folder, bool8 a, bool8 b, bool8 c, bool8 d)
{
    return SendRequest(kToCorvane, 1222, folder, a, b, c, d);
}

int16 SendAddTarifexAssetFolder(const IDFile* folder, bool8 a, bool8 b, bool8 c, bool8 d)
{
    return SendRequest(kToCorvane, 1265, folder, a, b, c, d);
}

int16 SendGetAssetFolders(bool8* a, bool8* b, bool8* c, bool8* d, K2Vector<PMString>* folders)
{
    return SendRequest(kToCorvane, 1255, a, b, c, d, folders);
}

int16 SendGetTarifexAssetFolders(bool8* a, bool8* b, bool8* c, bool8* d, K2Vector<PMString>* folders)
{
    return SendRequest(kToCorvane, 1269, a, b, c, d, folders);
}

int16 SendPrefsGetGeneralParams(bool8* b0, bool8* b1, bool8* b2, bool8* b3, bool8* b4, bool8* b5, bool8* b6, bool8* b7,
                                bool8* b8, bool8* b9, bool8* b10, bool8* b11)
{
    return SendRequest(kToCorvane, 1288, b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11);
}

int16 SendPrefsGetErrorParams(bool8* b0, bool8* b1, bool8* b2, bool8* b3, PMString* text, bool8* b5)
{
    return SendRequest(kToCorvane, 1289, b0, b1, b2, b3, text, b5);
}

int16 SendPrefsGetDefaultStrings(PMString* s0, PMString* s1, PMString* s2, PMString* s3, PMString* s4)
{
    return SendRequest(kToCorvane, 1290, s0, s1, s2, s3, s4);
}

int16 SendPrefsGetOutputParams(int32* i0, PMString* s1, bool8* b2, PMString* s3, int32* i4, bool8* b5, bool8* b6,
                               bool8* b7, bool8* b8, bool8* b9)
{
    return SendRequest(kToCorvane, 1291, i0, s1, b2, s3, i4, b5, b6, b7, b8, b9);
}

int16 SendPrefsSetGeneralParams(bool8 b0, bool8 b1, bool8 b2, bool8 b3, bool8 b4, bool8 b5, bool8 b6, bool8 b7, bool8 b8,
                                bool8 b9, bool8 b10, bool8 b11)
{
    return SendRequest(kToCorvane, 1261, b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11);
}

int16 SendPrefsSetErrorParams(bool8 b0, bool8 b1, bool8 b2, bool8 b3, ConstStringPtr text, bool8 b5)
{
    return SendRequest(kToCorvane, 1229, b0, b1, b2, b3, text, b5);
}

int16 SendPrefsSetDefaultStrings(ConstStringPtr s0, ConstStringPtr s1, ConstStringPtr s2, ConstStringPtr s3,
                                 ConstStringPtr s4)
{
    return SendRequest(kToCorvane, 1230, s0, s1, s2, s3, s4);
}

int16 SendPrefsSetOutputParams(int32 i0, ConstStringPtr s1, bool8 b2, ConstStringPtr s3, int32 i4, bool8 b5, bool8 b6,
                               bool8 b7, bool8 b8, bool8 b9)
{
    return SendRequest(kToCorvane, 1231, i0, s1, b2, s3, i4, b5, b6, b7, b8, b9);
}

int16 SendDeleteWorkFiles(bool8 a, bool8 b, int32 c, int32 d) { return SendRequest(kToCorvane, 1232, a, b, c, d); }
int16 SendDeleteTarifexWorkFiles(bool8 a, bool8 b, int32 c, int32 d) { return SendRequest(kToCorvane, 1267, a, b, c, d); }
int16 SendConvertTextTags(UIDRef document, bool8 flag) { return SendRequest(kToCorvane, 1257, document, flag); }
int16 SendConvertTarifexTextTags(UIDRef document, bool8 flag) { return SendRequest(kToTarifex, 1233, document, flag); }

namespace {

int16 SendRecordDefinitionInfo(ScriptingReceiver to, int32 code, int32 i0, ConstStringPtr name, int32* o2, StringPtr s3,
                               int32* o4, StringPtr s5, bool8* b6, int32* o7, StringPtr s8, StringPtr s9, int32* o10,
                               Ptr* p11, Ptr* p12, Ptr* p13, StringPtr s14, Ptr* p15, Ptr* p16, Ptr* p17, Ptr* p18,
                               bool8* b19, bool8* b20, int32* o21, StringPtr s22, Ptr* p23, Ptr* p24, Ptr* p25)
{
    return SendRequest(to, code, i0, name, o2, s3, o4, s5, b6, o7, s8, s9, o10, p11, p12, p13, s14, p15, p16, p17, p18,
                       b19, b20, o21, s22, p23, p24, p25);
}

}  // namespace

int16 SendGetRecordDefinitionInfo(int32 i0, ConstStringPtr name, int32* o2, StringPtr s3, int32* o4, StringPtr s5,
                                  bool8* b6, int32* o7, StringPtr s8, StringPtr s9, int32* o10, Ptr* p11, Ptr* p12,
                                  Ptr* p13, StringPtr s14, Ptr* p15, Ptr* p16, Ptr* p17, Ptr* p18, bool8* b19,
                                  bool8* b20, int32* o21, StringPtr s22, Ptr* p23, Ptr* p24, Ptr* p25)
{
    return SendRecordDefinitionInfo(kToCorvane, 593, i0, name, o2, s3, o4, s5, b6, o7, s8, s9, o10, p11, p12, p13, s14,
                                    p15, p16, p17, p18, b19, b20, o21, s22, p23, p24, p25);
}

int16 SendGetTarifexRecordDefinitionInfo(int32 i0, ConstStringPtr name, int32* o2, StringPtr s3, int32* o4,
                                         StringPtr s5, bool8* b6, int32* o7, StringPtr s8, StringPtr s9, int32* o10,
                                         Ptr* p11, Ptr* p12, Ptr* p13, StringPtr s14, Ptr* p15, Ptr* p16, Ptr* p17,
                                         Ptr* p18, bool8* b19, bool8* b20, int32* o21, StringPtr s22, Ptr* p23,
                                         Ptr* p24, Ptr* p25)
{
    return SendRecordDefinitionInfo(kToTarifex, 599, i0, name, o2, s3, o4, s5, b6, o7, s8, s9, o10, p11, p12, p13, s14,
                                    p15, p16, p17, p18, b19, b20, o21, s22, p23, p24, p25);
}

int16 SendGetFieldInfo(int32 index, ConstStringPtr name, int32* o2, StringPtr s3)
{
    return SendRequest(kToCorvane, 595, index, name, o2, s3);
}

int16 SendGetTarifexFieldInfo(int32 index, ConstStringPtr name, int32* o2, StringPtr s3)
{
    return SendRequest(kToTarifex, 1237, index, name, o2, s3);
}

int16 SendGetRuleInfo(int32 index, ConstStringPtr name, int32* o2, StringPtr s3, int32* o4)
{
    return SendRequest(kToCorvane, 596, index, name, o2, s3, o4);
}

int16 SendGetTarifexRuleInfo(int32 index, ConstStringPtr name, int32* o2, StringPtr s3, int32* o4)
{
    return SendRequest(kToCorvane, 1268, index, name, o2, s3, o4);
}

int16 SendLookupTarifexFieldValue(ConstStringPtr s0, const PMString* value, ConstStringPtr s2, bool8 a, bool8 b,
                                  bool8 c, K2Vector<std::pair<PMString, int32>>* entries)
{
    return SendRequest(kToTarifex, 1254, s0, value, s2, a, b, c, entries);
}

int16 SendLookupFieldValue(ConstStringPtr s0, const PMString* value, ConstStringPtr s2, bool8 a, bool8 b, bool8 c,
                           K2Vector<std::pair<PMString, int32>>* entries)
{
    return SendRequest(kToCorvane, 1258, s0, value, s2, a, b, c, entries);
}

int16 SendExportRecordDefinitionsFile(const char* path) { return SendRequest(kToCorvane, 1404, path); }
int16 SendImportRecordDefinitionsFile(const char* path) { return SendRequest(kToCorvane, 1405, path); }

int16 SendSetLabelLayoutParams(UIDRef* document, const bool8* b1, const int32* i2, const bool8* b3, const int32* i4,
                               const bool8* b5, const bool8* b6, int32* o8, int32* o9, int32* o10, bool8* b11,
                               bool8* b12, int32* o7)
{
    return SendRequest(kToCorvane, 611, document, b1, i2, b3, i4, b5, b6, o7, o8, o9, o10, b11, b12);
}

int16 SendGetDocumentTagsReport(UIDRef* document, PMString* report, const int16* i2, PMString* s3, const int16* i4,
                                const bool8* b5, const bool8* b6)
{
    return SendRequest(kToCorvane, 612, document, report, i2, s3, i4, b5, b6);
}

int16 SendOpenDocumentPath(const IDFile* file) { return SendRequest(kToCorvane, 614, file); }
int16 SendOpenDocumentDone() { return SendRequest(kToCorvane, 615); }

int16 SendGetWorkingDocument(PMString* path, UIDRef* document)
{
    return SendRequest(kToCorvane, 1296, path, document);
}

int16 SendRunSqlModuleRequest(ConstStringPtr s0, ConstStringPtr s1, ConstStringPtr s2)
{
    return SendRequest(kToSQLSource, 813, s0, s1, s2);
}

int16 SendRunHttpModuleRequest(ConstStringPtr s0, ConstStringPtr s1, ConstStringPtr s2)
{
    return SendRequest(kToHTTPSource, 863, s0, s1, s2);
}

int16 SendGetItemFieldData(UIDRef item, int32* o1, StringPtr s2, StringPtr s3, StringPtr s4, StringPtr s5)
{
    return SendRequest(kToItemFields, 1352, item, o1, s2, s3, s4, s5);
}

int16 SendAddItemTextField(UIDRef* item, const PMString* s1, const int32* i2, const PMString* s3, const int32* i4,
                           const bool8* b5, const bool8* b6, const bool8* b7)
{
    return SendRequest(kToItemFields, 1354, item, s1, i2, s3, i4, b5, b6, b7);
}

int16 SendPostQueueStatus(const PMString* status, PMString* answer, const PMString* s2)
{
    return SendRequest(kToQueue, 1282, status, answer, s2);
}

int16 SendStartHotFolderWatcher(const PMString* folder) { return SendRequest(kToQueue, 1284, folder); }
int16 SendStopHotFolderWatcher() { return SendRequest(kToQueue, 1285); }
int16 SendGetQueueLinkText(PMString* text) { return SendRequest(kToQueue, 1286, text); }
int16 SendStopQueueLink() { return SendRequest(kToQueue, 1287); }

// The URL service answers in the status: 0, or -6080 for a failed transfer;
// a status still at its preset means no service took the request. Its code
// is an int16 written into the int32's low half.
int16 SendHttpGetText(const std::string* url, std::string* text, int32* code)
{
    if (code)
        *code = 0;
    ModuleRequest request(1319);
    request.SetArg(0, url);
    request.SetArg(1, text);
    request.SetArg(2, code);
    if (InterfacePtr<IModuleInterface> receiver = QueryReceiver(kToURLService.code))
        receiver->HandleModuleMessage(&request.Message());
    return request.Status() == kModuleStatusPreset ? kModuleNoAnswer : request.StatusResult();
}

// The URL service answers in the status (-6080 for a failed transfer), as
// for 1319; no sender code.
int16 SendHttpDownloadFile(const std::string* url, const std::string* target, int64* time, int32* code,
                           std::string* error, int64* httpStatus)
{
    ModuleRequest request(1322);
    request.SetArg(0, url);
    request.SetArg(1, target);
    request.SetArg(2, time);
    request.SetArg(3, code);
    request.SetArg(4, error);
    request.SetArg(5, httpStatus);
    if (InterfacePtr<IModuleInterface> receiver = QueryReceiver(kToURLService.code))
        receiver->HandleModuleMessage(&request.Message());
    return request.Status() == kModuleStatusPreset ? kModuleNoAnswer : request.StatusResult();
}
