// Clock and calendar helpers (see DateTime.h).
#include "engine/shell/DateTime.h"

#include <cstdio>
#include <ctime>
#include <sys/time.h>

#include "common/StringHelpers.h"
#include "platform/sdk/HostClock.h"

void GetCurrentSeconds(int32* out)
{
    if (out == nullptr)
        return;
    // The host's wall clock, which tests can set on the virtual clock.
    std::time_t now = std::time_t(HostClock::WallSeconds());
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        *out = int32(now);
        return;
    }
    local.tm_isdst = -1;
    *out = int32(std::mktime(&local));
}

void SecondsToDateRec(uint32 seconds, dateRec* out)
{
    if (out == nullptr)
        return;
    std::time_t t = std::time_t(seconds);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr)
        return;
    out->year = int16(local.tm_year + 1900);
    out->month = int16(local.tm_mon + 1);
    out->day = int16(local.tm_mday);
    out->hour = int16(local.tm_hour);
    out->minute = int16(local.tm_min);
    out->second = int16(local.tm_sec);
    out->dayOfWeek = int16(local.tm_wday);
}

void FormatTimePStr(uint32 seconds, bool withSeconds, StringPtr out)
{
    if (out == nullptr)
        return;
    std::time_t t = std::time_t(seconds);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr)
        local = std::tm{};
    char text[32];
    if (withSeconds)
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    else
        std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
    CStrToPStrUnbounded(out, text);
}

int32 FormatMillisecondStamp(char* buffer)
{
    if (buffer == nullptr)
        return 0;
    timeval now{};
    gettimeofday(&now, nullptr);
    unsigned long long ms = (unsigned long long)now.tv_sec * 1000ull + (unsigned long long)now.tv_usec / 1000ull;
    int n = std::snprintf(buffer, size_t(kMillisecondStampSize), "%llu", ms);
    return n < 0 ? 0 : int32(n);
}
