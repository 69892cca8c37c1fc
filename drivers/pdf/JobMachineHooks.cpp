// Stand-ins for the job machine's helpers (see JobMachineHooks.h): the
// smallest forms that keep their contracts, replaced by the machine's own.
#include "drivers/pdf/JobMachineHooks.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "drivers/framework/DriverRequests.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/PMString.h"

void AppendReportLine(Handle list, const char* text)
{
    if (!list || !*list || !text)
        return;
    const Size old = GetHandleSize(list);
    const size_t n = std::strlen(text);
    SetHandleSize(list, old + Size(n) + 2);
    if (GetHandleSize(list) != old + Size(n) + 2)
        return;
    char* at = *list + old;
    at[0] = '\t';
    std::memcpy(at + 1, text, n);
    at[n + 1] = '\r';
}

void AppendFileLine(Handle list, const char* text)
{
    if (text && *text)
        AppendReportLine(list, text);
}

int16 RequestPagesOfRecordRange(int32* first, int32* last)
{
    DriverRequest request(1293);
    request.SetArg(0, first);
    request.SetArg(1, last);
    return request.Send();
}

int16 RequestAddSessionError(int32 code)
{
    DriverRequest request(1223);
    request.SetArg(0, &code);
    return request.Send();
}

int16 CopyFile(const char* source, const char* destination, uint8* same, void*, int32)
{
    if (same)
        *same = 0;
    if (!source || !destination)
        return -1;
    std::error_code ec;
    if (std::filesystem::equivalent(source, destination, ec)) {
        if (same)
            *same = 1;
        return -1;
    }
    std::filesystem::copy_file(source, destination, std::filesystem::copy_options::overwrite_existing, ec);
    return ec ? -1 : 0;
}

int16 RenameFileInFolder(const char* path, ConstStringPtr newName)
{
    if (!path || !newName)
        return -1;
    std::string to(path);
    const size_t slash = to.rfind('/');
    to = (slash == std::string::npos ? std::string() : to.substr(0, slash + 1)) +
         std::string(reinterpret_cast<const char*>(newName + 1), newName[0]);
    return std::rename(path, to.c_str()) == 0 ? 0 : -1;
}

bool IsSameFolderPath(const char* a, const char* b)
{
    if (!a || !b)
        return false;
    std::string x(a), y(b);
    if (!x.empty() && x.back() == '/')
        x.pop_back();
    if (!y.empty() && y.back() == '/')
        y.pop_back();
    return x == y;
}

void ReplaceNonASCII(PMString& text)
{
    std::string utf8 = text.GetUTF8String(), out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = utf8[i];
        if (c < 0x80)
            out += char(c);
        else if ((c & 0xC0) != 0x80)
            out += '_';
    }
    text.SetFromUTF8(out.c_str());
}

void ListCupsPrinters(ConstStringPtr, StringPtr cupsName) { cupsName[0] = 0; }

int16 PrintFileToCups(const char*, const char*, ConstStringPtr, uint8) { return -1; }
