// The test method and the methods of merge sessions (the engine's Corvane
// mode, 'WzkM') and price sessions (its Tarifex mode, 'WzkL'): each reads
// its parameters, sends its one request and hands back the engine's status
// and outputs. ClearDocumentRecompose alone works locally. The shapes that
// several methods share (MethodShapes.h) are here too.
#include <cstdlib>
#include <cstring>

#include "platform/mac/MacMemory.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IDocumentUtils.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/WideString.h"
#include "scripting/core/ScriptingSenders.h"
#include "scripting/methods/MethodCall.h"
#include "scripting/methods/MethodHandlers.h"
#include "scripting/methods/MethodShapes.h"

namespace {

// Handed to the script as an output value, not returned as the method's error code.
constexpr int16 kNoDocument = -6005;

// Folds any nonzero value to 1. A plain narrowing cast keeps only the low byte and would turn 256
// into 0.
bool8 Byte(bool16 b) { return b ? 1 : 0; }

// A Pascal string of the engine as the script's text.
PMString FromPascal(ConstStringPtr p)
{
    PMString text;
    text.SetPString(p);
    return text;
}

// A Pascal string of the engine handed back as a wide string.
ScriptData WideFromPascal(ConstStringPtr p)
{
    // The length byte p[0] is at most 255, so 256 bytes hold the longest string and its
    // terminator. The bytes 3, 'a', 'b', 'c' become "abc" with a zero at index 3.
    char c[256];
    std::memcpy(c, p + 1, p[0]);
    c[p[0]] = 0;
    WideString wide;
    wide.SetCString(c);
    ScriptData d;
    d.SetWideString(wide);
    return d;
}

// A record-definition name as the engine takes it.
void ToPascal(const PMString& text, Str255 out) { text.GetPString(out, sizeof(Str255)); }

// A file parameter's path as UTF-8 text.
std::string PathText(const IDFile& file) { return FileUtils::IDFileToPMString(file).GetUTF8String(); }

// A session-state or command file named by a text: a POSIX path with "/", a
// host path with ":", else an empty file; empty text: none at all.
bool FileFromText(const PMString& text, IDFile* file)
{
    // False tells the caller to send a null pointer. A text with neither "/" nor ":" returns true
    // and leaves file as it was, so the engine then gets a file, though an empty one.
    if (text.IsEmpty())
        return false;
    // "/" is tested first, so a text that holds both separators is taken as a POSIX path.
    const std::string utf8 = text.GetUTF8String();
    if (utf8.find('/') != std::string::npos)
        file->SetPath(WideString(text));
    else if (utf8.find(':') != std::string::npos)
        *file = FileUtils::PMStringToIDFile(text);
    return true;
}

}  // namespace

namespace method_shapes {

// Scripts read these outputs by position, so their order is part of the interface: new values may
// only go at the end.
ErrorCode SessionStatus(MethodCall& call, int16 (*send)(bool8, bool8, SessionStatusOut*))
{
    bool16 cancel = 0, idleStep = 0;
    if (!call.Bool(FourCC("ZPcs"), &cancel) || !call.Bool(FourCC("ZPfi"), &idleStep))
        return call.Error();
    SessionStatusOut out;
    if (!call.Take(send(Byte(cancel), Byte(idleStep), &out)))
        return call.Error();
    for (int32 v : {out.state, out.percent, out.missingFonts, out.oversetFrames, out.missingPictures,
                    out.pageSetsOmitted, out.pageSetsPrinted, out.pagesOmittedByRules, out.counters[0],
                    out.counters[1], out.counters[2]})
        call.AddInt(v);
    // The eight zeros hold places. Eleven values were added above, so these are the 12th to 19th
    // added here and the errors start at the 20th; dropping the zeros would shift everything after
    // them.
    for (int i = 0; i < 8; ++i)
        call.AddInt(0);
    for (int32 e : out.errors)
        call.AddInt(e);
    call.AddInt(out.assetsFound);
    call.AddInt(out.assetsMissing);
    return call.Finish();
}

ErrorCode Statistics(MethodCall& call, int16 (*send)(MergeStatisticsOut*))
{
    MergeStatisticsOut out;
    if (!call.Take(send(&out)))
        return call.Error();
    call.AddInt(out.record);
    call.AddInt(out.page);
    call.AddInt(out.spread);
    call.Add(WideFromPascal(out.text1));
    call.AddInt(out.documentPage);
    call.AddInt(out.documentSpread);
    call.AddInt(out.command);
    ScriptData item;
    // The tests run in this order because IsValidUID is called through db, which must not be null.
    // An item that fails a test is answered as the text "no object", so the outputs after it keep
    // their positions.
    if (out.item.db && out.item.uid != kInvalidUID && out.item.db->IsValidUID(out.item.uid))
        item.SetObject(out.item);
    else
        item.SetPMString(PMString("no object"));
    call.Add(item);
    call.AddInt(out.number);
    for (const Str255& text : out.texts)
        call.Add(WideFromPascal(text));
    return call.Finish();
}

ErrorCode DocumentSetup(MethodCall& call, int16 (*send)(UIDRef, ConstStringPtr, bool8))
{
    PMString name;
    bool16 autoDelimiter = 0;
    if (!call.String(FourCC("pnam"), &name) || !call.Bool(FourCC("ZPrf"), &autoDelimiter))
        return call.Error();
    const UIDRef document = call.Document(FourCC("docu"));
    // A Str255 is 256 bytes, the length byte and at most 255 characters; ToPascal passes that size
    // as the limit.
    Str255 pascal;
    ToPascal(name, pascal);
    return call.Answer(send(document, pascal, Byte(autoDelimiter)));
}

ErrorCode DataFile(MethodCall& call, int16 (*send)(const char*, int32*))
{
    IDFile file;
    bool given = false;
    if (!call.File(FourCC("Mdpt"), &file, &given, Need::kRequired))
        return call.Error();
    int32 count = 0;
    // The temporary string from PathText lives until the end of the full expression, so the
    // pointer stays valid while send runs.
    return call.Answer(send(PathText(file).c_str(), &count), count);
}

ErrorCode NoParameters(MethodCall& call, int16 (*send)())
{
    return call.Answer(send());
}

}  // namespace method_shapes

// Hands three values back as they came. Each is converted only to prove that it can be, and the
// original ScriptData is what goes into the answer. A failed conversion returns that conversion's
// own code and ends the method before later values are read.
SCRIPT_HANDLER(EchoTestValues)
{
    MethodCall call(method, data, target);
    ScriptData value;
    bool16 b = 0;
    int32 i = 0;
    PMString s;
    if (!call.Raw(FourCC("Btst"), &value, Need::kRequired))
        return call.Error();
    if (const ErrorCode rc = value.GetBoolean(&b); rc != kSuccess)
        return rc;
    call.Add(value);
    if (!call.Raw(FourCC("Itst"), &value, Need::kRequired))
        return call.Error();
    if (const ErrorCode rc = value.GetInt32(&i); rc != kSuccess)
        return rc;
    call.Add(value);
    if (!call.Raw(FourCC("Stst"), &value, Need::kRequired))
        return call.Error();
    if (const ErrorCode rc = value.GetPMString(s); rc != kSuccess)
        return rc;
    call.Add(value);
    // The answer is completed before the walk below, so the walk cannot change what the script
    // receives.
    call.Finish();

    // Walks the plug-in's own script list over the bus, as a check of it.
    for (int32 index = 0;; ++index) {
        // Name is reset in each round and freed before rc is tested, so the round that ends the
        // loop releases its text too; free accepts null. The first nonzero status marks the end of
        // the list.
        char* name = nullptr;
        int32 length = 0;
        const int16 rc = SendGetScriptFileName(index, &name, &length);
        std::free(name);
        if (rc != 0)
            break;
    }
    return kSuccess;
}

SCRIPT_HANDLER(InitializeMerge)
{
    MethodCall call(method, data, target);
    const UIDRef document = call.Document(FourCC("docu"));
    PMString stateText, commandText, url;
    int32 stateStep = 0, commandStep = 0, urlStep = 0;
    if (!call.String(FourCC("ZPsf"), &stateText) || !call.Int32(FourCC("ZPsm"), &stateStep) ||
        !call.String(FourCC("ZPcf"), &commandText) || !call.Int32(FourCC("ZPcm"), &commandStep) ||
        !call.String(FourCC("ZPsu"), &url) || !call.Int32(FourCC("ZPum"), &urlStep))
        return call.Error();
    IDFile stateFile, commandFile;
    // The two flags separate "no file given" from "a file was named": without a text the engine
    // gets a null pointer, not an empty file. The url below follows the same rule.
    const bool hasState = FileFromText(stateText, &stateFile);
    const bool hasCommand = FileFromText(commandText, &commandFile);
    int32 links = 0, perDocument = 0;
    return call.Answer(SendInitializeMerge(document, hasState ? &stateFile : nullptr, stateStep,
                                           hasCommand ? &commandFile : nullptr, commandStep, &links, &perDocument,
                                           url.IsEmpty() ? nullptr : &url, urlStep),
                       links, perDocument);
}

SCRIPT_HANDLER(SetRecordRange)
{
    MethodCall call(method, data, target);
    int32 first = 0, last = 0;
    bool16 skipFirst = 0;
    if (!call.Int32(FourCC("p_SR"), &first) || !call.Int32(FourCC("p_ER"), &last) ||
        !call.Bool(FourCC("pSFR"), &skipFirst))
        return call.Error();
    return call.Answer(SendSetRecordRange(first, last, Byte(skipFirst)));
}

SCRIPT_HANDLER(SetRecordRangeList)
{
    MethodCall call(method, data, target);
    PMString ranges;
    bool16 skipFirst = 0;
    if (!call.String(FourCC("p_RR"), &ranges) || !call.Bool(FourCC("pSFR"), &skipFirst))
        return call.Error();
    // The sender takes the flag by address, so it needs a named variable that outlives the call.
    const bool8 skip = Byte(skipFirst);
    return call.Answer(SendSetRecordRangeList(&ranges, &skip));
}

SCRIPT_HANDLER(SetMergeParams)
{
    MethodCall call(method, data, target);
    // All twelve values are sent each time, so these defaults are what the engine receives for
    // parameters left out. They are not all zero: fitting starts at -1, and rn, pg, ag and gm
    // start switched on.
    int32 first = 0, last = 0, perDocument = 0, kind = 0, fitting = -1, wi = 0;
    bool16 skipFirst = 0, rn = 1, ts = 0, pg = 1, ag = 1, gm = 1;
    if (!call.Int32(FourCC("p_SR"), &first) || !call.Int32(FourCC("p_ER"), &last) ||
        !call.Bool(FourCC("pSFR"), &skipFirst) || !call.Int32(FourCC("p_Sp"), &perDocument) ||
        !call.Int32(FourCC("p_Md"), &kind) || !call.Int32(FourCC("p_TX"), &fitting) ||
        !call.Int32(FourCC("p_Wi"), &wi) || !call.Bool(FourCC("p_Rn"), &rn) || !call.Bool(FourCC("p_Ts"), &ts) ||
        !call.Bool(FourCC("p_Pg"), &pg) || !call.Bool(FourCC("p_Ag"), &ag) || !call.Bool(FourCC("p_Gm"), &gm))
        return call.Error();
    return call.Answer(SendSetMergeParams(first, last, Byte(skipFirst), perDocument, kind, fitting, wi, Byte(rn),
                                           Byte(ts), Byte(pg), Byte(ag), Byte(gm)));
}

SCRIPT_HANDLER(SetAlertDisplay)
{
    MethodCall call(method, data, target);
    // Serves two table rows and tells them apart by ID: ZPV1 sends 1 and any other ID, here ZPV0,
    // sends 0.
    return call.Answer(SendSetAlertDisplay(method == ScriptID(FourCC("ZPV1")) ? 1 : 0));
}

SCRIPT_HANDLER(SetLogFile)
{
    MethodCall call(method, data, target);
    IDFile file;
    bool given = false;
    if (!call.File(FourCC("Mdpt"), &file, &given, Need::kRequired))
        return call.Error();
    return call.Answer(SendSetLogFile(PathText(file).c_str()));
}

SCRIPT_HANDLER(StartPreflightSession)
{
    MethodCall call(method, data, target);
    IDFile report, assets;
    bool hasReport = false, hasAssets = false;
    int32 dha = 0;
    bool16 va = 0, spi = 0;
    if (!call.StringOrFile(FourCC("pfrp"), &report, &hasReport) ||
        !call.StringOrFile(FourCC("pfap"), &assets, &hasAssets) || !call.Int32(FourCC("pdha"), &dha) ||
        !call.Bool(FourCC("pva "), &va) || !call.Bool(FourCC("pSPI"), &spi))
        return call.Error();
    // The paths are kept in named strings because their c_str pointers are used in a later
    // statement. A path that was not given goes out as an empty text, not as a null pointer.
    const std::string reportPath = hasReport ? PathText(report) : std::string();
    const std::string assetsPath = hasAssets ? PathText(assets) : std::string();
    return call.Answer(SendStartPreflightSession(reportPath.c_str(), assetsPath.c_str(), dha, Byte(va), Byte(spi)));
}

SCRIPT_HANDLER(GetSessionError)
{
    MethodCall call(method, data, target);
    int32 place = 0, kind = 0;
    if (!call.Int32(FourCC("ZPei"), &place, Need::kRequired) || !call.Int32(FourCC("ZPet"), &kind))
        return call.Error();
    // The sender needs room for position, but the script is not given it.
    int32 kindOut = 0, page = -1;
    Str255 text = {0};
    uint8 position[16] = {};
    char* text2 = nullptr;
    const int16 rc = SendGetSessionError(place, kind, &kindOut, &page, text, position, &text2);
    PMString second;
    if (text2)
        second.SetUTF8String(text2);   // the engine answers UTF-8
    // The engine's buffer is released only after second has taken its copy of the text.
    DisposePtr(text2);
    // The engine's page index counts from 0 and the script's from 1: index 4 is answered as 5, and
    // the initial -1, meaning no page, as 0.
    return call.Answer(rc, kindOut, page + 1, FromPascal(text), second);
}

SCRIPT_HANDLER(ClearDocumentRecompose)
{
    MethodCall call(method, data, target);
    const UIDRef document = call.Document(FourCC("docu"));
    // A missing document is answered as a status value in a completed call, whereas a document
    // without the recompose interface fails the method itself with kFailure.
    if (!document.db || document.uid == kInvalidUID) {
        call.AddInt(kNoDocument);
        return call.Finish();
    }
    InterfacePtr<IDocumentRecompose> recompose(document.db, document.uid, IID_IDOCUMENTRECOMPOSE);
    if (!recompose)
        return kFailure;
    recompose->InvalidateAllText(0);
    call.AddInt(0);
    return call.Finish();
}

SCRIPT_HANDLER(CopyMergeSetup)
{
    MethodCall call(method, data, target);
    const UIDRef source = call.Document(FourCC("Msrc"));
    // Stops before anything is sent. The status 1 is followed by an empty name, so the script
    // finds the same two outputs as after a real copy.
    if (!source.db || source.uid == kInvalidUID) {
        call.AddInt(1);
        call.AddText(PMString());
        return call.Finish();
    }
    const UIDRef destination = call.Document(FourCC("Mdst"));
    bool16 replace = 0;
    if (!call.Bool(FourCC("Mrpl"), &replace))
        return call.Error();
    PMString name;
    return call.Answer(SendCopyMergeSetup(source, destination, int16(replace), &name), name);
}

SCRIPT_HANDLER(SetRecordCopies)
{
    MethodCall call(method, data, target);
    bool16 show = 0;
    // One copy is the default when pcop is left out.
    int32 copies = 1;
    PMString text;
    if (!call.Bool(FourCC("shwd"), &show) || !call.Int32(FourCC("pcop"), &copies) ||
        !call.String(FourCC("ZPln"), &text))
        return call.Error();
    // The sender takes its inputs by address, so the narrowed flag gets a variable of its own.
    const int16 showDialog = int16(show);
    int32 copiesOut = 0, confirmed = 0;
    PMString textOut;
    // The answer puts confirmed first, while the sender fills it last; keep the two orders apart
    // when changing either.
    return call.Answer(SendSetRecordCopies(&showDialog, &copies, &text, &copiesOut, &textOut, &confirmed), confirmed,
                       copiesOut, textOut);
}

SCRIPT_HANDLER(InitializeTarifexMerge)
{
    MethodCall call(method, data, target);
    const UIDRef document = call.Document(FourCC("docu"));
    return call.Answer(SendInitializeTarifexMerge(document));
}

SCRIPT_HANDLER(SetTarifexPageRange)
{
    MethodCall call(method, data, target);
    int32 first = 0, last = 0;
    if (!call.Int32(FourCC("StPg"), &first) || !call.Int32(FourCC("EdPg"), &last))
        return call.Error();
    return call.Answer(SendSetTarifexPageRange(first, last));
}

SCRIPT_HANDLER(SetTarifexMergeParams)
{
    MethodCall call(method, data, target);
    // The values shared with SetMergeParams have the same defaults there: fitting -1, wi 0, and pg
    // and gm on.
    int32 first = 0, last = 0, fitting = -1, wi = 0;
    bool16 pg = 1, gm = 1;
    if (!call.Int32(FourCC("StPg"), &first) || !call.Int32(FourCC("EdPg"), &last) ||
        !call.Int32(FourCC("p_TX"), &fitting) || !call.Int32(FourCC("p_Wi"), &wi) ||
        !call.Bool(FourCC("p_Pg"), &pg) || !call.Bool(FourCC("p_Gm"), &gm))
        return call.Error();
    return call.Answer(SendSetTarifexMergeParams(first, last, fitting, wi, Byte(pg), Byte(gm)));
}

SCRIPT_HANDLER(GetTarifexSearchKeys)
{
    MethodCall call(method, data, target);
    bool16 duplicates = 0;
    // Used when the script names no separator.
    PMString separator(", ");
    if (!call.Bool(FourCC("pdup"), &duplicates) || !call.String(FourCC("psep"), &separator))
        return call.Error();
    // A named copy is needed because the sender reads the option through a pointer.
    const int16 option = int16(duplicates);
    PMString keys;
    return call.Answer(SendGetTarifexSearchKeys(&keys, &separator, &option), keys);
}
