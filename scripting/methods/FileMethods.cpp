// The services around a job that are not about documents: the job-queue
// link, the URL service, archives and folders done here (with the host's
// archive library, never a shell), facts about the application, and a text
// message to any module by its code.
//
// Paths are at most 1,023 bytes: a longer one is refused with a status,
// never cut. URLs other than http and https are refused before a request.
#include "scripting/methods/MethodHandlers.h"
#include "scripting/methods/MethodValues.h"

#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

#include "common/FileLayer.h"
#include "common/StringHelpers.h"
#include "scripting/core/ScriptingUtilities.h"

using namespace method_values;

namespace {

constexpr int16 kNothingThere = -6000;
constexpr int16 kTransferFailed = -6080;
constexpr int16 kFolderNotWritable = -1;

bool Exists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

bool FitsPathBuffer(const std::string& path) { return path.size() < size_t(kPathBufferSize); }

ErrorCode StatusOnly(MethodCall& call, int16 result)
{
    if (!call.Take(result))
        return call.Error();
    return call.Finish();
}

bool FilePath(MethodCall& call, ScriptID id, std::string* out, IDFile* file = nullptr)
{
    IDFile f;
    bool given = false;
    if (!call.File(id, &f, &given, Need::kRequired))
        return false;
    *out = PathText(f);
    if (file)
        *file = f;
    return true;
}

// Blanks become %20; only http and https are taken.
bool ReadURL(MethodCall& call, std::string* url)
{
    PMString text;
    if (!call.String(FourCC("pURL"), &text, Need::kRequired))
        return false;
    PMStringReplaceAll(text, PMString(" "), PMString("%20"));
    *url = text.GetUTF8String();
    return true;
}

bool WebAddress(const std::string& url)
{
    auto starts = [&](const char* scheme) {
        const size_t n = std::strlen(scheme);
        if (url.size() <= n)
            return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i])
                return false;
        return true;
    };
    return starts("http://") || starts("https://");
}

bool ValidUTF8(const std::string& s)
{
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = s[i];
        const int n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (n < 0 || i + n >= s.size() + (n == 0 ? 1 : 0))
            return false;
        for (int k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n + 1;
    }
    return true;
}

// The response bytes by the script's choice: 1 UTF-8, 2 the platform
// encoding, else UTF-8 when the bytes are UTF-8 (with or without a mark).
PMString DecodeResponse(const std::string& bytes, int16 encoding)
{
    PMString s;
    const bool bom = bytes.rfind("\xEF\xBB\xBF", 0) == 0;
    if (encoding == 1 || (encoding != 2 && (bom || ValidUTF8(bytes))))
        s.SetUTF8String(bom ? bytes.substr(3) : bytes);
    else
        s.SetCString(bytes.c_str());
    s.SetTranslatable(false);
    return s;
}

}  // namespace

SCRIPT_HANDLER(PostQueueStatus)
{
    MethodCall call(method, data, target);
    PMString json, address, reply;
    if (!call.String(FourCC("BNmj"), &json, Need::kRequired) || !call.String(FourCC("BNdu"), &address))
        return call.Error();
    if (!call.Take(SendPostQueueStatus(&json, &reply, &address)))
        return call.Error();
    call.AddText(reply);
    return call.Finish();
}

SCRIPT_HANDLER(StartHotFolderWatcher)
{
    MethodCall call(method, data, target);
    PMString folder;
    if (!call.String(FourCC("BNhp"), &folder))
        return call.Error();
    return StatusOnly(call, SendStartHotFolderWatcher(&folder));
}

SCRIPT_HANDLER(StopHotFolderWatcher)
{
    MethodCall call(method, data, target);
    return StatusOnly(call, SendStopHotFolderWatcher());
}

SCRIPT_HANDLER(GetQueueLinkText)
{
    MethodCall call(method, data, target);
    PMString text;
    if (!call.Take(SendGetQueueLinkText(&text)))
        return call.Error();
    call.AddText(text);
    return call.Finish();
}

SCRIPT_HANDLER(StopQueueLink)
{
    MethodCall call(method, data, target);
    return StatusOnly(call, SendStopQueueLink());
}

SCRIPT_HANDLER(GetApplicationInfo)
{
    MethodCall call(method, data, target);
    PMString language;
    GetApplicationInfoTexts(&language);
    call.AddInt(0);
    for (const char* text : {"Macintosh", "Layout Server", "Server", "19"})
        call.AddText(PMString(text));
    AddBool(call, true);
    call.AddText(language);
    return call.Finish();
}

SCRIPT_HANDLER(ZipFolder)
{
    MethodCall call(method, data, target);
    std::string folder, archive;
    if (!FilePath(call, FourCC("FldP"), &folder))
        return call.Error();
    if (!Exists(folder))
        return StatusOnly(call, kNothingThere);
    bool16 consolidate = 0, ditto = 0;
    if (!FilePath(call, FourCC("ZpFP"), &archive) || !call.Bool(FourCC("zcon"), &consolidate) ||
        !call.Bool(FourCC("dito"), &ditto))
        return call.Error();
    const int16 useDitto = ditto ? 1 : 0;
    return StatusOnly(call, int16(ZipFolderWithDitto(folder.c_str(), archive.c_str(), &consolidate, &useDitto)));
}

// The one method whose list puts its status after its output.
SCRIPT_HANDLER(UnzipFile)
{
    MethodCall call(method, data, target);
    std::string archive, folder;
    if (!FilePath(call, FourCC("ZpFP"), &archive))
        return call.Error();
    PMString created;
    int16 status = kNothingThere;
    if (Exists(archive)) {
        if (!FilePath(call, FourCC("FldP"), &folder))
            return call.Error();
        status = int16(UnzipArchive(archive.c_str(), folder.c_str(), &created));
    }
    call.AddText(created);
    call.AddInt(status);
    return call.Finish();
}

SCRIPT_HANDLER(HttpGetText)
{
    MethodCall call(method, data, target);
    std::string url;
    int16 encoding = 0;
    if (!ReadURL(call, &url) || !call.Int16(FourCC("pREn"), &encoding))
        return call.Error();
    std::string response;
    int32 code = 0;
    const int16 result = WebAddress(url) ? SendHttpGetText(&url, &response, &code) : kTransferFailed;
    if (!call.Take(result))
        return call.Error();
    call.AddText(DecodeResponse(response, encoding));
    call.AddInt(code);
    return call.Finish();
}

SCRIPT_HANDLER(HttpDownloadFile)
{
    MethodCall call(method, data, target);
    std::string url, path;
    int32 condition = 0;
    if (!ReadURL(call, &url) || !FilePath(call, FourCC("Mdpt"), &path) ||
        !call.Int32(FourCC("pTim"), &condition, Need::kRequired))
        return call.Error();
    int64 time = condition;
    int32 code = 0;
    int64 httpStatus = 0;
    std::string error;
    int16 result = kTransferFailed;
    if (!WebAddress(url))
        error = "only http and https addresses are fetched";
    else if (!FitsPathBuffer(path))
        result = int16(kPathTooLong);
    else
        result = SendHttpDownloadFile(&url, &path, &time, &code, &error, &httpStatus);
    if (!call.Take(result))
        return call.Error();
    call.AddInt(int32(time));
    call.AddInt(code);
    PMString text;
    text.SetUTF8String(error);
    call.AddText(text);
    call.AddInt(int32(httpStatus));
    return call.Finish();
}

SCRIPT_HANDLER(SendMessageToModule)
{
    MethodCall call(method, data, target);
    PMString codeText, message;
    if (!call.String(FourCC("ZPxt"), &codeText, Need::kRequired) ||
        !call.String(FourCC("msgs"), &message, Need::kRequired))
        return call.Error();
    const std::string bytes = codeText.GetPlatformString();
    uint32 code = 0;
    for (size_t i = 0; i < 4; ++i)
        code = (code << 8) | (i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0);
    PMString answer;
    if (!call.Take(SendSendMessageToModule(&code, &message, &answer)))
        return call.Error();
    call.AddText(answer);
    return call.Finish();
}

SCRIPT_HANDLER(DeleteFolder)
{
    MethodCall call(method, data, target);
    std::string path;
    IDFile folder;
    if (!FilePath(call, FourCC("FldP"), &path, &folder))
        return call.Error();
    if (!Exists(path))
        return StatusOnly(call, kNothingThere);
    if (!FitsPathBuffer(path))
        return StatusOnly(call, int16(kPathTooLong));
    return StatusOnly(call, RemoveFolderTree(folder, 1, 0));
}

SCRIPT_HANDLER(VerifyFolderWritable)
{
    MethodCall call(method, data, target);
    std::string path;
    if (!FilePath(call, FourCC("FldP"), &path))
        return call.Error();
    if (!Exists(path))
        return StatusOnly(call, kNothingThere);
    const std::string probe = path + "/ZPXTestFile.txt";
    if (!FitsPathBuffer(probe))
        return StatusOnly(call, int16(kPathTooLong));
    // A test file left from before must go first; then create and remove one.
    if (::unlink(probe.c_str()) != 0 && errno != ENOENT)
        return StatusOnly(call, kFolderNotWritable);
    const int fd = ::open(probe.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0700);
    if (fd < 0)
        return StatusOnly(call, kFolderNotWritable);
    ::close(fd);
    ::unlink(probe.c_str());
    return StatusOnly(call, 0);
}
