// Clock and calendar helpers of the engine: whole seconds since 1970 for
// stamps and index files, local calendar fields and time-of-day texts for
// keyword links and reports, and the millisecond stamp that makes per-machine
// file names unique. Calendar conversions use the process's local time zone.
#pragma once

#include "platform/sdk/K2Types.h"

struct dateRec {
    int16 year;        // four digits
    int16 month;       // 1-12
    int16 day;         // 1-31
    int16 hour;        // 0-23
    int16 minute;
    int16 second;
    int16 dayOfWeek;   // 0 Sunday - 6 Saturday
};

// The current time in seconds since 1970, through local calendar time and
// back (daylight saving decided by the C library).
void GetCurrentSeconds(int32* out);
// Local calendar fields; a null output or an unconvertible time leaves the
// output untouched.
void SecondsToDateRec(uint32 seconds, dateRec* out);
// "hh:mm:ss" with withSeconds, else "hh:mm"; zeros when the time cannot be
// converted.
void FormatTimePStr(uint32 seconds, bool withSeconds, StringPtr out);
// Wall-clock milliseconds since 1970 in decimal; answers the characters
// written. The buffer holds kMillisecondStampSize bytes.
constexpr int32 kMillisecondStampSize = 21;
int32 FormatMillisecondStamp(char* buffer);
