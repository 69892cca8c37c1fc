// The session-state file, the response file and the status post of a job
// (see JobChannels.h).
#include "drivers/framework/JobChannels.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <tinyxml.h>

#include <vector>

#include "common/JSONText.h"
#include "common/StringHelpers.h"
#include "drivers/framework/DriverJob.h"
#include "drivers/framework/DriverRequests.h"
#include "drivers/framework/PostRequests.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/IPMStream.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/StreamUtil.h"

namespace {

int32 gSessionStatePercent = 0;
int32 gResponsePercent = 0;
int32 gStatusPercent = 0;

bool Due(int32& last, int32 step)
{
    const int32 percent = GetOutputJob().percentComplete;
    if (percent < last)
        last = 0;
    return percent - last >= step;
}

void Attribute(std::string& text, const char* name, int32 value)
{
    text += ' ';
    text += name;
    text += "=\"" + std::to_string(value) + '"';
}

void DriverAlert(const std::string& text)
{
    Str255 p;
    CStrToPStr(p, text.c_str());
    ShowDriverAlert(p, kAlertOK);
}

}  // namespace

void ResetJobChannels() { gSessionStatePercent = gResponsePercent = gStatusPercent = 0; }

std::string BuildSessionStateText(int32 error, int32 missingFonts, int32 oversetBoxes, int32 missingPictures)
{
    const OutputJobState& job = GetOutputJob();
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sessionstate";
    Attribute(text, "error", error);
    Attribute(text, "status", 2);
    Attribute(text, "percentcomplete", job.percentComplete);
    Attribute(text, "missingfonts", missingFonts);
    Attribute(text, "oversetboxes", oversetBoxes);
    Attribute(text, "missingpictures", missingPictures);
    Attribute(text, "pagesetsomitted", job.pageSetsOmitted);
    Attribute(text, "pagesetsprinted", job.pageSetsPrinted);
    Attribute(text, "pagesomittedbyrule", job.pagesOmittedByRule);
    text += " />\n";
    return text;
}

std::string BuildStatusJSON(int32 missingFonts, int32 oversetBoxes, int32 missingPictures)
{
    const OutputJobState& job = GetOutputJob();
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    auto member = [&](const char* name, const std::string& value) {
        writer.Key(name);
        writer.String(value.c_str(), rapidjson::SizeType(value.size()));
    };
    writer.StartObject();
    member("errorCode", "0");
    member("errorDescription", "");
    member("statusCode", "2");
    member("percentComplete", std::to_string(job.percentComplete));
    member("missingFonts", std::to_string(missingFonts));
    member("oversetBoxes", std::to_string(oversetBoxes));
    member("missingPictures", std::to_string(missingPictures));
    member("pagesetsOmitted", std::to_string(job.pageSetsOmitted));
    member("pagesetsPrinted", std::to_string(job.pageSetsPrinted));
    member("pagesOmittedByRule", std::to_string(job.pagesOmittedByRule));
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

void WriteSessionState()
{
    const OutputJobState& job = GetOutputJob();
    if (!job.sessionStateFile || !Due(gSessionStatePercent, job.sessionStateStep))
        return;
    SessionCounters counters;
    const int16 error = RequestSessionCounters(&counters);
    const std::string text =
        BuildSessionStateText(error, counters.missingFonts, counters.oversetBoxes, counters.missingPictures);
    gSessionStatePercent = job.percentComplete;
    const std::string bytes = PMString::FromUTF8(text).GetPlatformString();
    IPMStream* stream = StreamUtil::CreateFileStreamWrite(*job.sessionStateFile, StreamUtil::kOpenOut |
                                                                                     StreamUtil::kOpenTrunc);
    if (!stream)
        return;
    std::vector<uchar> out(bytes.begin(), bytes.end());
    stream->XferByte(out.data(), int32(out.size()));
    stream->Close();
    stream->Release();
}

void ReadSessionCommand(uint8* cancel)
{
    const OutputJobState& job = GetOutputJob();
    if (!job.responseFile || !Due(gResponsePercent, job.responseStep))
        return;
    IPMStream* stream = StreamUtil::CreateFileStreamRead(*job.responseFile);
    if (!stream)
        return;
    const int64 size = stream->Seek(0, kSeekFromEnd);
    if (size <= 0) {
        stream->Release();
        return;
    }
    stream->Seek(0, kSeekFromStart);
    std::vector<uchar> bytes(size_t(size) + 1, 0);
    stream->XferByte(bytes.data(), int32(size));
    stream->Close();
    stream->Release();

    TiXmlDocument document(job.responseFile->GetPath().c_str());
    document.Parse(reinterpret_cast<const char*>(bytes.data()));
    if (document.Error()) {
        DriverAlert(std::string("An error occurred while parsing the response file: LoadBuffer failed.") +
                    document.ErrorDesc());
    } else if (const TiXmlElement* command = document.FirstChildElement("sessioncommand"); !command) {
        DriverAlert("An error occurred while parsing the response file: sessioncommand element not found.");
    } else if (const char* action = command->Attribute("action");
               action && std::string(action) == "cancel" && cancel) {
        *cancel |= 1;
    }
    gResponsePercent = job.percentComplete;
}

void ZPXUpdateStatusUrl(uint8* cancel)
{
    const OutputJobState& job = GetOutputJob();
    if (!job.statusURL || job.statusURL->IsEmpty() || !Due(gStatusPercent, job.statusStep))
        return;
    SessionCounters counters;
    RequestSessionCounters(&counters);
    const std::string json = BuildStatusJSON(counters.missingFonts, counters.oversetBoxes, counters.missingPictures);
    gStatusPercent = job.percentComplete;
    PMString reply;
    RequestPostStatus(PMString::FromUTF8(json), *job.statusURL, &reply);
    const std::string text = reply.GetUTF8String();
    rapidjson::Document answer;
    if (!ParseJSONText(&answer, text.c_str(), text.size())) {
        CAlert::ErrorAlert(PMString::FromUTF8("ZPXUpdateStatusUrl: json parse error - " + text));
        return;
    }
    if (!cancel || !answer.IsObject())
        return;
    const auto status = answer.FindMember("status");
    if (status != answer.MemberEnd() && status->value.IsString() && std::string(status->value.GetString()) == "canceling")
        *cancel |= 1;
}
