// What a merge needs on disk and what a document uses: the engine's asset
// folders and their search options, the resource check of a document, the
// session document's file, the configuration and plug-in folders, the tags
// report of a document as JSON and the fonts that a document uses.
#include "scripting/methods/MethodHandlers.h"
#include "scripting/methods/MethodValues.h"

#include "common/BaseFolder.h"
#include "common/FileLayer.h"
#include "scripting/core/ScriptingUtilities.h"

using namespace method_values;

namespace {

// Shared by both resource-check handlers, which differ only in the request passed as send. The
// eight numbers are answered in the order in which they are passed to send, so a script tells them
// apart by position alone.
ErrorCode ResourceCheck(MethodCall& call, int16 (*send)(UIDRef, bool8, int32*, int32*, int32*, int32*, int32*,
                                                        int32*, int32*, int32*))
{
    // The two trailing spaces belong to the ID: a four-character code with a two-letter word has
    // to be padded.
    const UIDRef document = call.Document(FourCC("on  "));
    bool8 update = 0;
    if (!Flag(call, FourCC("UpLF"), &update))
        return call.Error();
    int32 c[8] = {};
    // With a status that Take refuses, the method ends here and none of the eight numbers is
    // added.
    if (!call.Take(send(document, update, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7])))
        return call.Error();
    for (int32 v : c)
        call.AddInt(v);
    return call.Finish();
}

ErrorCode StatusOnly(MethodCall& call, int16 result)
{
    if (!call.Take(result))
        return call.Error();
    return call.Finish();
}

// Reads one folder and four flags and passes the flags on as all, document, data, sub. The flags
// start at 0, so a script that leaves one out gets it switched off; the folder is required. An
// overlong path is answered before send is called, so the engine hears nothing of it.
ErrorCode AddFolder(MethodCall& call, int16 (*send)(const IDFile*, bool8, bool8, bool8, bool8))
{
    IDFile folder;
    bool given = false;
    bool8 all = 0, document = 0, data = 0, sub = 0;
    if (!call.File(FourCC("Mdpt"), &folder, &given, Need::kRequired) || !Flag(call, FourCC("Afld"), &all) ||
        !Flag(call, FourCC("Dflr"), &document) || !Flag(call, FourCC("DBfr"), &data) ||
        !Flag(call, FourCC("SbFr"), &sub))
        return call.Error();
    // The engine's slots hold 1,023 bytes: a longer path is refused, not cut.
    if (PathText(folder).size() >= kPathBufferSize)
        return StatusOnly(call, int16(kPathTooLong));
    return StatusOnly(call, send(&folder, all, document, data, sub));
}

// The four flags describe the folder list as a whole, not each folder. They come first, then the
// number of folders, then the paths: for two folders the script reads four flags, 2 and two paths.
ErrorCode GetFolders(MethodCall& call, int16 (*send)(bool8*, bool8*, bool8*, bool8*, K2Vector<PMString>*))
{
    bool8 o[4] = {};
    K2Vector<PMString> folders;
    if (!call.Take(send(&o[0], &o[1], &o[2], &o[3], &folders)))
        return call.Error();
    for (bool8 v : o)
        AddBool(call, v != 0);
    call.AddInt(folders.Length());
    for (const PMString& f : folders)
        call.AddText(f);
    return call.Finish();
}

// A folder's path in POSIX form; the list is [0, path].
ErrorCode FolderAnswer(MethodCall& call, const IDFile& folder)
{
    // Zeroed first, so that SetCString finds an empty, terminated text even if the conversion
    // writes nothing.
    char posix[kPathBufferSize] = {0};
    MakePosixPath(posix, FileUtils::IDFileToPMString(folder).GetPlatformString().c_str(), false);
    PMString path;
    path.SetCString(posix);
    // A fixed 0, since no request with a status of its own stands behind this answer.
    call.AddInt(0);
    call.AddText(path);
    return call.Finish();
}

}  // namespace

SCRIPT_HANDLER(PerformResourceCheck)
{
    MethodCall call(method, data, target);
    return ResourceCheck(call, &SendPerformResourceCheck);
}

SCRIPT_HANDLER(PerformTarifexResourceCheck)
{
    MethodCall call(method, data, target);
    return ResourceCheck(call, &SendPerformTarifexResourceCheck);
}

SCRIPT_HANDLER(ClearAssetFolders)
{
    MethodCall call(method, data, target);
    return StatusOnly(call, SendClearAssetFolders());
}

SCRIPT_HANDLER(ClearTarifexAssetFolders)
{
    MethodCall call(method, data, target);
    return StatusOnly(call, SendClearTarifexAssetFolders());
}

SCRIPT_HANDLER(AddAssetFolder)
{
    MethodCall call(method, data, target);
    return AddFolder(call, &SendAddAssetFolder);
}

SCRIPT_HANDLER(AddTarifexAssetFolder)
{
    MethodCall call(method, data, target);
    return AddFolder(call, &SendAddTarifexAssetFolder);
}

SCRIPT_HANDLER(GetAssetFolders)
{
    MethodCall call(method, data, target);
    return GetFolders(call, &SendGetAssetFolders);
}

SCRIPT_HANDLER(GetTarifexAssetFolders)
{
    MethodCall call(method, data, target);
    return GetFolders(call, &SendGetTarifexAssetFolders);
}

SCRIPT_HANDLER(GetSessionDocumentPath)
{
    MethodCall call(method, data, target);
    PMString path;
    if (!call.Take(SendGetSessionDocumentPath(&path)))
        return call.Error();
    call.AddText(path);
    return call.Finish();
}

// Config is appended to the base folder's path and the result is answered as built; the handler
// neither creates that folder nor tests whether it exists.
SCRIPT_HANDLER(GetConfigFolder)
{
    MethodCall call(method, data, target);
    IDFile base;
    GetBaseFolder(&base);
    FileUtils::AppendPath(&base, PMString("Config"));
    return FolderAnswer(call, base);
}

SCRIPT_HANDLER(GetPluginFolder)
{
    MethodCall call(method, data, target);
    IDFile folder;
    GetPlugInsMakerFolder(&folder);
    return FolderAnswer(call, folder);
}

SCRIPT_HANDLER(GetDocumentTagsReport)
{
    MethodCall call(method, data, target);
    UIDRef document = call.Document(FourCC("docu"));
    int16 definition = 1, usedOnly = 1, tags = 1, outer = 0, lines = 0;
    // The request takes these pointers, not the values, so each one must be set by its
    // OptionalFlag call before the send.
    const int16 *pDefinition, *pUsedOnly, *pTags, *pOuter, *pLines;
    if (!OptionalFlag(call, FourCC("ilrd"), &definition, &pDefinition) ||
        !OptionalFlag(call, FourCC("iuri"), &usedOnly, &pUsedOnly) ||
        !OptionalFlag(call, FourCC("itrp"), &tags, &pTags) || !OptionalFlag(call, FourCC("jbdy"), &outer, &pOuter) ||
        !OptionalFlag(call, FourCC("jlne"), &lines, &pLines))
        return call.Error();
    // Flipped in place, after iuri is read and before the send: a script's 1 goes out as 0, its 0
    // as 1.
    usedOnly = usedOnly == 0 ? 1 : 0;   // the engine asks the opposite question
    PMString report;
    // The flags go out in another order than they are read above. All five pointers have the same
    // type, so the compiler would not notice two of them exchanged.
    if (!call.Take(SendRequest(kToCorvane, 612, &document, &report, pUsedOnly, pOuter, pDefinition, pTags, pLines)))
        return call.Error();
    call.AddText(report);
    return call.Finish();
}

SCRIPT_HANDLER(GetFontsUsed)
{
    MethodCall call(method, data, target);
    const UIDRef document = call.Document(FourCC("docu"));
    std::vector<DocumentFontEntry> fonts;
    const int32 status = CollectDocumentFonts(&document, &fonts);
    // The status goes into the list without Take, so a failed collection still gives the script an
    // answer: the status and the number of entries, with no fonts after them.
    call.AddInt(int16(status));
    call.AddInt(int32(fonts.size()));
    if (status == 0)
        for (const DocumentFontEntry& f : fonts) {
            PMString name = f.name;
            // The style is added only where the name does not contain it yet. "Serif" with "Bold"
            // becomes "Serif Bold", while "Serif Bold" with "Bold" stays as it is.
            if (!f.style.IsEmpty() && !name.Contains(f.style)) {
                name.Append(" ");
                name.Append(f.style);
            }
            // Each font takes three places in the list, so two fonts make eight entries together
            // with the status and the count.
            call.AddText(name);
            call.AddInt(f.state);
            call.AddInt(f.kind);
        }
    return call.Finish();
}
