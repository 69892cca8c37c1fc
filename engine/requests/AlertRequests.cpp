// Requests that switch where the engine's alerts go while a run is driven
// over the module bus: the log file (1204), whether alerts are shown as well
// (1213), and lines that other plug-ins add to the same log (1214). The state
// itself belongs to the alert helpers.
#include "engine/shell/Alerts.h"
#include "engine/requests/RequestHandlers.h"

// p0: the log file's path as a C string; none or empty stops logging.
std::optional<int16> HandleSetLogFile(EngineRequest& request)
{
    return SetLogFilePath(request.ArgAs<const char>(0));
}

// p0: the byte that forces alerts on.
std::optional<int16> HandleSetAlertDisplay(EngineRequest& request)
{
    const uint8* on = request.ArgAs<const uint8>(0);
    if (!on)
        return std::nullopt;
    SetAlertsForcedOn(*on);
    return 0;
}

// p0: the text, p1: its int32 length.
std::optional<int16> HandleAppendErrorLog(EngineRequest& request)
{
    const void* text = request.Arg(0);
    const int32* length = request.ArgAs<const int32>(1);
    if (!text || !length)
        return std::nullopt;
    return AppendToLogFile(text, *length);
}
