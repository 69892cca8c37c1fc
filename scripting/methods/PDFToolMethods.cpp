// The PDF tool methods: each reads its parameters, calls one entry
// operation of the PDF tools (scripting/pdftools) on the host's main thread
// and hands back the status and the outputs. None sends a module request;
// none takes a document.
#include "platform/mac/MacMemory.h"
#include "platform/sdk/FileUtils.h"
#include "scripting/methods/MethodCall.h"
#include "scripting/methods/MethodHandlers.h"
#include "scripting/pdftools/PDFTools.h"

namespace {

// A file parameter's UTF-8 path; empty when an optional one is not given.
bool Path(MethodCall& call, const char (&id)[5], std::string* out, Need need = Need::kOptional)
{
    // When `File` fails it has already stored the error in `call`, so a false return here needs no
    // code of its own and the handlers simply answer `call.Error()`.
    IDFile file;
    bool given = false;
    if (!call.File(FourCC(id), &file, &given, need))
        return false;
    *out = given ? FileUtils::IDFileToPMString(file).GetUTF8String() : std::string();
    return true;
}

// Reads a text without the 255-byte limit that a Pascal string would set. An optional text that is
// not given comes out empty, because `text` starts empty and `String` leaves it alone.
bool UTF8(MethodCall& call, const char (&id)[5], std::string* out, Need need = Need::kOptional)
{
    PMString text;
    if (!call.String(FourCC(id), &text, need))
        return false;
    *out = text.GetUTF8String();
    return true;
}

// A block handed back by a tool as text; the block is freed.
void AddBlockText(MethodCall& call, Ptr block, int32 length)
{
    // With no block the text stays empty but is still added, so the script finds an element after
    // the status either way.
    PMString text;
    if (block) {
        // The explicit length means the block needs no closing zero. A negative length counts as
        // 0, since -1 cast to `size_t` would ask for the largest possible size.
        text.SetUTF8String(std::string(block, size_t(length > 0 ? length : 0)));
        DisposePtr(block);
    }
    call.AddText(text);
}

}  // namespace

SCRIPT_HANDLER(StampPDFText)
{
    MethodCall call(method, data, target);
    std::string source, stamp, destination;
    PMString title;
    int32 ncmp = 0;
    // The reads run left to right and stop at the first failure, so the tool is not called with
    // half-read parameters. Left-out optional ones go as an empty title, 0 for `ncmp` and an empty
    // destination.
    if (!Path(call, "spdf", &source, Need::kRequired) || !UTF8(call, "chan", &stamp, Need::kRequired) ||
        !call.String(FourCC("pmsg"), &title) || !call.Int32(FourCC("ncmp"), &ncmp) ||
        !Path(call, "dpdf", &destination))
        return call.Error();
    if (!call.Take(StampTextIntoPDF(source, stamp, destination, title, ncmp)))
        return call.Error();
    return call.Finish();
}

SCRIPT_HANDLER(GetPDFPageInfo)
{
    MethodCall call(method, data, target);
    std::string source;
    // A script that leaves out the page asks for page 1, because `Int32` keeps this starting
    // value.
    int32 page = 1;
    if (!Path(call, "spdf", &source, Need::kRequired) || !call.Int32(FourCC("pnum"), &page))
        return call.Error();
    Ptr block = nullptr;
    int32 length = 0;
    if (!call.Take(ReadPDFPageInfo(source, page, &block, &length))) {
        // The failure path skips `AddBlockText`, which otherwise frees the block, so a block that
        // came with a -1 answer has to be released here.
        DisposePtr(block);
        return call.Error();
    }
    AddBlockText(call, block, length);
    return call.Finish();
}

SCRIPT_HANDLER(SetPDFEmbeddedFileData)
{
    MethodCall call(method, data, target);
    std::string source, name, bytes, destination;
    bool16 compress = 0;
    if (!Path(call, "spdf", &source, Need::kRequired) || !UTF8(call, "emfn", &name, Need::kRequired) ||
        !UTF8(call, "emfd", &bytes, Need::kRequired) || !call.Bool(FourCC("cefd"), &compress) ||
        !Path(call, "dpdf", &destination))
        return call.Error();
    // The length counts UTF-8 bytes, not characters: a text holding just "é" goes as 2 bytes.
    // `bytes` owns the buffer and must outlive the call, as the tool gets a bare pointer into it.
    if (!call.Take(WritePDFEmbeddedFile(source, name, bytes.data(), int32(bytes.size()), int16(compress),
                                        destination)))
        return call.Error();
    return call.Finish();
}

SCRIPT_HANDLER(GetPDFEmbeddedFileData)
{
    MethodCall call(method, data, target);
    std::string source, name;
    if (!Path(call, "spdf", &source, Need::kRequired) || !UTF8(call, "emfn", &name, Need::kRequired))
        return call.Error();
    Ptr block = nullptr;
    int32 length = 0;
    // Ownership follows `GetPDFPageInfo`: on -1 the block is freed here, otherwise `AddBlockText`
    // turns it into text and frees it.
    if (!call.Take(ReadPDFEmbeddedFile(source, name, &block, &length))) {
        DisposePtr(block);
        return call.Error();
    }
    AddBlockText(call, block, length);
    return call.Finish();
}

SCRIPT_HANDLER(ManagePDFImpositionTemplateFile)
{
    MethodCall call(method, data, target);
    std::string templ;
    // Both numbers go to the tool as 0 when the script leaves them out.
    int32 frames = 0, slugs = 0;
    if (!Path(call, "tpdf", &templ, Need::kRequired) || !call.Int32(FourCC("simf"), &frames) ||
        !call.Int32(FourCC("sslf"), &slugs))
        return call.Error();
    if (!call.Take(UpdateImpositionTemplate(templ, frames, slugs, std::string())))
        return call.Error();
    return call.Finish();
}

SCRIPT_HANDLER(ImposePDFFile)
{
    MethodCall call(method, data, target);
    // The optional reads write straight into the request, so a left-out number keeps whatever
    // value `ImpositionRequest` starts with. Only the three paths are required.
    ImpositionRequest q;
    // `Real` needs a `PMReal`, so the creep goes through this local. Its 0 is therefore the
    // default that reaches the request, replacing the starting value of `creepAmount`.
    PMReal creep = 0;
    if (!Path(call, "tpdf", &q.templatePath, Need::kRequired) || !Path(call, "spdf", &q.sourcePath, Need::kRequired) ||
        !Path(call, "dpdf", &q.destinationPath, Need::kRequired) || !call.Int32(FourCC("styp"), &q.imposeType) ||
        !call.Int32(FourCC("dplx"), &q.duplex) || !call.Int32(FourCC("rows"), &q.rows) ||
        !call.Int32(FourCC("cols"), &q.columns) || !call.Int32(FourCC("rsrt"), &q.reverse) ||
        !call.Int32(FourCC("sequ"), &q.sequencing) || !call.Int32(FourCC("padl"), &q.pad) ||
        !call.Int32(FourCC("idpt"), &q.documentParts) || !call.Int32(FourCC("ncmp"), &q.graphics) ||
        !call.Int32(FourCC("pcrp"), &q.sourceBox) || !call.Int32(FourCC("popt"), &q.optimise) ||
        !call.Int32(FourCC("ppct"), &q.pagesPerSet) || !call.Real(FourCC("crpv"), &creep) ||
        !call.Int32(FourCC("crpm"), &q.creepMode) || !call.Int32(FourCC("pppp"), &q.bookletPadPosition))
        return call.Error();
    q.creepAmount = creep;
    int32 sourcePages = 0, imposedPages = 0;
    // The two counts are added only after `Take` accepts the status, which makes the list status,
    // source pages, imposed pages.
    if (!call.Take(RunImposition(q, &sourcePages, &imposedPages)))
        return call.Error();
    call.AddInt(sourcePages);
    call.AddInt(imposedPages);
    return call.Finish();
}
