// The output-parameter methods (each hands a script's settings to one
// output driver, which applies and saves them) and the print-session
// methods (each asks the engine to print its merge session through the
// driver of one format), and the two readers of what a session found and
// produced: the preflight asset list and the output list.
//
// Choice parameters count from 0 in scripts and from 1 in the drivers: a
// given value goes as value + 1, a left-out one as 0 (the driver keeps its
// setting), except the flattener preset, which goes as 1 when left out.
#include <limits>

#include "common/HostStrings.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/FileUtils.h"
#include "scripting/core/ScriptingSenders.h"
#include "scripting/core/ScriptingUtilities.h"
#include "scripting/methods/MethodCall.h"
#include "scripting/methods/MethodHandlers.h"

namespace {

constexpr int32 kDriverPathField = 1024;

// `MethodValues.h` has a function of the same name and signature. Including it here with a using
// directive, as the preference methods do, would make the calls to `Byte` ambiguous.
bool8 Byte(bool16 b) { return b ? 1 : 0; }

// A choice parameter: given + 1, else `absent`. A value with no successor
// is refused as a value of the wrong type is.
bool Choice(MethodCall& call, ScriptID id, int32 absent, int32* out)
{
    int32 value = 0;
    bool given = false;
    ScriptData raw;
    // Reads the raw value because `Int32` does not tell a left-out parameter from a given 0, and
    // the two differ here: with `absent` 0, a given 0 becomes 1 and a left-out one stays 0.
    if (!call.Raw(id, &raw))
        return false;
    given = !raw.IsEmpty();
    if (given) {
        if (const ErrorCode rc = raw.GetInt32(&value); rc != kSuccess) {
            call.Fail(rc);
            return false;
        }
        // Adding 1 to the largest int32 would overflow, which is undefined for a signed number, so
        // the check must come before the addition. A given 2 goes on as 3, and a given -1 as 0.
        if (value == std::numeric_limits<int32>::max()) {
            call.Fail(kScriptWrongTypeError);
            return false;
        }
    }
    *out = given ? value + 1 : absent;
    return true;
}

// A file parameter's path text; empty when not given.
bool FolderPath(MethodCall& call, ScriptID id, std::string* out)
{
    IDFile file;
    bool given = false;
    if (!call.File(id, &file, &given))
        return false;
    *out = given ? FileUtils::IDFileToPMString(file).GetUTF8String() : std::string();
    return true;
}

// A path for a driver's 1,024-byte field: refused, not cut, when too long.
bool DriverPath(MethodCall& call, const PMString& text, char (&out)[kDriverPathField])
{
    // The array reference in the signature fixes the size, so a buffer of another length does not
    // compile. On failure the error is stored and the method ends before anything is sent to the
    // driver.
    if (PMStringToUTF8BufferWhole(text, out, kDriverPathField))
        return true;
    call.Fail(kPathTooLong);
    return false;
}

// The values that the four settings methods share, read in their order.
struct JobValues {
    // The values start as an empty name, 0 and false, which is what goes to the driver for
    // parameters the script leaves out.
    Str255 jobName = {0};
    int32 pageSets = 0;
    bool16 subset = 0;
};

bool ReadJobName(MethodCall& call, JobValues* v)
{
    PMString name;
    if (!call.String(FourCC("pBJN"), &name) || !call.Int32(FourCC("pPPJ"), &v->pageSets) ||
        !call.Bool(FourCC("pSSM"), &v->subset))
        return false;
    // The job name is converted as UTF-8, while the printer and preset names go through
    // `GetPString` in `HostPascal`. The two conversions are not interchangeable.
    PMStringToUTF8PStringWhole(name, v->jobName, sizeof(Str255));
    return true;
}

// Always fills `out` on success: a left-out text gives an empty Pascal string, and the size passed
// to `GetPString` allows for the length byte and 255 bytes of text.
bool HostPascal(MethodCall& call, ScriptID id, Str255 out)
{
    PMString text;
    if (!call.String(id, &text))
        return false;
    text.GetPString(out, sizeof(Str255));
    return true;
}

}  // namespace

SCRIPT_HANDLER(SetPPMLPrintParams)
{
    MethodCall call(method, data, target);
    JobValues job;
    PMReal width = 0, height = 0, bleed = 0;
    // Zipping, `passThru` and `optimize` are on unless the script turns them off; the other flags
    // are off.
    bool16 booklets = 0, fonts = 0, zip = 1, backup = 0, passThru = 1, optimize = 1;
    Str255 printer = {0};
    std::string folder;
    IDFile imageFolder;
    bool hasImageFolder = false;
    // `Choice` overwrites these on success, so the value for a left-out parameter is its `absent`
    // argument and not the one here. The two should be kept equal. For the flattener, a left-out
    // value and a given 0 both end as 1, and a given 1 ends as 2.
    int32 elementType = 0, elementOPI = 0, eps1 = 0, eps2 = 0, flattener = 1, vdpMode = 0;
    if (!ReadJobName(call, &job) || !call.Real(FourCC("p_PW"), &width) || !call.Real(FourCC("p_PH"), &height) ||
        !call.Real(FourCC("p_BA"), &bleed) || !call.Bool(FourCC("p_CB"), &booklets) ||
        !call.Bool(FourCC("p_DF"), &fonts) || !call.Bool(FourCC("pZip"), &zip) ||
        !HostPascal(call, FourCC("p_PN"), printer) || !FolderPath(call, FourCC("p_FN"), &folder) ||
        !call.StringOrFile(FourCC("p_IF"), &imageFolder, &hasImageFolder) || !call.Bool(FourCC("p_SB"), &backup) ||
        !call.Bool(FourCC("p_IP"), &passThru) || !Choice(call, FourCC("p_OT"), 0, &elementType) ||
        !Choice(call, FourCC("p_OA"), 0, &elementOPI) || !Choice(call, FourCC("p_DT"), 0, &eps1) ||
        !Choice(call, FourCC("p_OC"), 0, &eps2) || !Choice(call, FourCC("p_TF"), 1, &flattener) ||
        !call.Bool(FourCC("p_PO"), &optimize) || !Choice(call, FourCC("p_VO"), 0, &vdpMode))
        return call.Error();
    char images[kDriverPathField];
    // The image folder may be given as text or as a file. With neither, or with empty text, an
    // empty path is converted and sent. The check comes after all the reads, so a parameter of the
    // wrong type is reported before a path that is too long.
    if (!DriverPath(call, hasImageFolder ? FileUtils::IDFileToPMString(imageFolder) : PMString(), images))
        return call.Error();
    // `folder.c_str()` points into the local string, which lives until the handler returns and so
    // covers the whole call.
    return call.Answer(SendSetPPMLPrintParams(job.jobName, job.pageSets, Byte(job.subset), width, height, bleed,
                                               Byte(booklets), Byte(fonts), Byte(zip), printer, folder.c_str(), images,
                                               Byte(backup), Byte(passThru), elementType, elementOPI, eps1, eps2,
                                               flattener, Byte(optimize), vdpMode));
}

SCRIPT_HANDLER(SetPDFPrintParams)
{
    MethodCall call(method, data, target);
    JobValues job;
    bool16 pdfvt = 0, zip = 1, metadata = 0, useTemp = 0, usePreflight = 0;
    int32 vdpMode = 0;
    Str255 preset = {0}, printer = {0};
    std::string folder;
    // The imposition path is read as plain text, not as a file like the output folder, so it
    // reaches `DriverPath` as the script wrote it.
    PMString imposition;
    if (!ReadJobName(call, &job) || !call.Bool(FourCC("pPVT"), &pdfvt) ||
        !Choice(call, FourCC("pVDO"), 0, &vdpMode) || !HostPascal(call, FourCC("pPEP"), preset) ||
        !call.Bool(FourCC("pZip"), &zip) || !HostPascal(call, FourCC("p_PN"), printer) ||
        !FolderPath(call, FourCC("p_FN"), &folder) || !call.Bool(FourCC("pMet"), &metadata) ||
        !call.Bool(FourCC("pUld"), &useTemp) || !call.Bool(FourCC("pUPC"), &usePreflight) ||
        !call.String(FourCC("impt"), &imposition))
        return call.Error();
    char template_[kDriverPathField];
    if (!DriverPath(call, imposition, template_))
        return call.Error();
    // Only the low byte of the mode is sent. A script's 2 becomes 3 in `Choice` and stays 3, while
    // 255 becomes 256 there and goes out as 0.
    return call.Answer(SendSetPDFPrintParams(job.jobName, job.pageSets, Byte(job.subset), Byte(pdfvt),
                                              int32(uint8(vdpMode)), preset, Byte(zip), printer, folder.c_str(),
                                              Byte(metadata), Byte(useTemp), Byte(usePreflight), template_));
}

namespace {

// What both PostScript methods read first. `ReadPostScript` fills it, and the optimized variant
// then adds three parameters of its own.
struct PostScriptValues {
    JobValues job;
    bool16 ptd = 0;
    Str255 preset = {0}, printer = {0};
    std::string folder;
};

bool ReadPostScript(MethodCall& call, PostScriptValues* v)
{
    // The chain stops at the first failed read and leaves the later fields at their starting
    // values, so the caller must return the error and not use `v`.
    return ReadJobName(call, &v->job) && call.Bool(FourCC("pPTD"), &v->ptd) &&
           HostPascal(call, FourCC("pPEP"), v->preset) && HostPascal(call, FourCC("p_PN"), v->printer) &&
           FolderPath(call, FourCC("p_FN"), &v->folder);
}

}  // namespace

SCRIPT_HANDLER(SetPSPrintParams)
{
    MethodCall call(method, data, target);
    PostScriptValues v;
    if (!ReadPostScript(call, &v))
        return call.Error();
    return call.Answer(SendSetPSPrintParams(v.job.jobName, v.job.pageSets, Byte(v.job.subset), Byte(v.ptd), v.preset,
                                             v.printer, v.folder.c_str()));
}

SCRIPT_HANDLER(SetOptPSPrintParams)
{
    MethodCall call(method, data, target);
    PostScriptValues v;
    bool16 cache = 0;
    int32 flattener = 1, vdpMode = 0;
    // The shared values are read before the three extra ones, so when several parameters are wrong
    // the script gets the error of the first in that order.
    if (!ReadPostScript(call, &v) || !call.Bool(FourCC("pCsh"), &cache) ||
        !Choice(call, FourCC("p_TF"), 1, &flattener) || !Choice(call, FourCC("p_VO"), 0, &vdpMode))
        return call.Error();
    return call.Answer(SendSetOptPSPrintParams(v.job.jobName, v.job.pageSets, Byte(v.job.subset), Byte(v.ptd), v.preset,
                                                v.printer, v.folder.c_str(), Byte(cache), flattener, vdpMode));
}

SCRIPT_HANDLER(GetAssetInfo)
{
    MethodCall call(method, data, target);
    int32 index = 0;
    if (!call.Int32(FourCC("ZPai"), &index, Need::kRequired))
        return call.Error();
    PMString name, usePath, kind, status, foundPath, message;
    // Stays -1 in the list if the request does not set it, so it cannot be mistaken for a real
    // HTTP status code.
    int32 httpStatus = -1;
    // The outputs appear twice: by address for the request to fill, and by reference for `Answer`
    // to read. `Answer` reads them in its body, after the request has returned; passing copies
    // could hand back the empty starting values.
    return call.Answer(SendGetAssetInfo(index, &name, &usePath, &kind, &status, &foundPath, &httpStatus, &message),
                       name, usePath, kind, status, foundPath, httpStatus, message);
}

SCRIPT_HANDLER(GetOutputListEntry)
{
    MethodCall call(method, data, target);
    int32 index = 0;
    if (!call.Int32(FourCC("ZPpi"), &index, Need::kRequired))
        return call.Error();
    // The names start with length 0 and the blocks as null, so an output the request leaves alone
    // becomes an empty text.
    Str255 name = {0}, text2 = {0}, text3 = {0}, printer = {0};
    Ptr path = nullptr, moved = nullptr;
    // The status is kept aside rather than given to `Take` at once. The blocks are copied and
    // freed first, so the early return for -1 further down has nothing left to release.
    const int16 rc = SendGetOutputListEntry(index, name, text2, text3, &path, &moved, printer);
    PMString texts[6];
    // The first name is read as UTF-8, the other three Pascal strings through `SetPString`.
    UTF8PStringToPMString(texts[0], name);
    texts[1].SetPString(text2);
    texts[2].SetPString(text3);
    // The null check is needed because building a `std::string` from a null pointer is undefined.
    // The block has to end in a zero byte, as no length comes with it.
    texts[3].SetUTF8String(path ? std::string(path) : std::string());
    texts[4].SetUTF8String(moved ? std::string(moved) : std::string());
    texts[5].SetPString(printer);
    if (path)
        DisposePtr(path);
    if (moved)
        DisposePtr(moved);
    if (!call.Take(rc))
        return call.Error();
    // The array order is the order the script sees after the status: name, the second and third
    // texts, the two paths, then the printer.
    for (const PMString& text : texts)
        call.AddText(text);
    return call.Finish();
}
