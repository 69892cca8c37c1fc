// The requests of the output-file work and the job channels (see PostRequests.h).
#include "drivers/framework/PostRequests.h"

#include <cstring>
#include <string>

#include "common/StringHelpers.h"
#include "drivers/framework/DriverRequests.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/PMString.h"

namespace {

constexpr int32 kOutputFileNameMsg = 538;
constexpr int32 kAddOutputListEntryMsg = 1252;
constexpr int32 kSessionCountersMsg = 1253;
constexpr int32 kRunScriptMsg = 1201;
constexpr int32 kPostStatusMsg = 1282;
constexpr size_t kSessionErrorListBytes = 40;

}  // namespace

int16 RequestOutputFileName(ConstStringPtr format, int32 first, int32 last, ConstStringPtr jobName, StringPtr name)
{
    Str255 a, b;
    CStrToPStr(a, std::to_string(first).c_str());
    CStrToPStr(b, std::to_string(last).c_str());
    PStrCopy(name, jobName ? jobName : reinterpret_cast<ConstStringPtr>("\0"));
    DriverRequest request(kOutputFileNameMsg);
    request.SetArg(0, format);
    request.SetArg(1, a);
    request.SetArg(2, b);
    request.SetArg(3, name);
    const int16 result = request.Send();
    if (result != 0)
        name[0] = 0;
    return result;
}

int16 RequestAddOutputListEntry(ConstStringPtr name, const char* finalPath, const char* copyPath,
                                ConstStringPtr printedTo)
{
    static const uchar kEmpty[1] = {0};
    DriverRequest request(kAddOutputListEntryMsg);
    request.SetArg(0, name ? name : kEmpty);
    request.SetArg(1, kEmpty);
    request.SetArg(2, kEmpty);
    request.SetArg(3, finalPath);
    request.SetArg(4, copyPath);
    request.SetArg(5, printedTo ? printedTo : kEmpty);
    return request.Send();
}

int16 RequestSessionCounters(SessionCounters* counters)
{
    *counters = SessionCounters{};
    uint8 errors[kSessionErrorListBytes] = {};
    DriverRequest request(kSessionCountersMsg);
    request.SetArg(0, &counters->missingFonts);
    request.SetArg(1, &counters->oversetBoxes);
    request.SetArg(2, &counters->missingPictures);
    request.SetArg(3, errors);
    const int16 result = request.Send();
    if (result == kModuleNoAnswer)
        *counters = SessionCounters{};
    return result;
}

int32 RequestRunScript(ConstStringPtr name, const IDFile& folder, char** answer, int32* length)
{
    *answer = nullptr;
    *length = 0;
    DriverRequest request(kRunScriptMsg);
    request.SetArg(0, name);
    request.SetArg(1, answer);
    request.SetArg(2, length);
    request.SetArg(3, &folder);
    request.Send(kScriptingModuleCode);
    return request.Status();
}

int32 RequestPostStatus(const PMString& json, const PMString& url, PMString* reply)
{
    reply->Clear();
    DriverRequest request(kPostStatusMsg);
    request.SetArg(0, &json);
    request.SetArg(1, reply);
    request.SetArg(2, &url);
    request.Send(kQueueModuleCode);
    return request.Status();
}
