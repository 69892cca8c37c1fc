// Clock and calendar helpers, in a fixed time zone with daylight saving.
#include "engine/shell/DateTime.h"

#include <gtest/gtest.h>

#include <sys/time.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Checks the conversion of seconds to calendar fields and time texts, and the readings of the
// current clock. The fixture pins TZ for each test and puts the old value back afterwards, since
// the environment is shared by the whole process. Expected times are built with Local, which goes
// through mktime and so depends on that zone being set first.
class DateTimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The text is copied into savedTZ because setenv may invalidate the pointer getenv
        // returned.
        const char* tz = std::getenv("TZ");
        hadTZ = tz != nullptr;
        if (hadTZ)
            savedTZ = tz;
        // A zone west of Greenwich with daylight saving, given as a rule so
        // that no time-zone database is needed.
        setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
        // Makes the C library take up the changed TZ; localtime_r, for one, need not reread it by
        // itself.
        tzset();
    }

    void TearDown() override
    {
        // An unset TZ and an empty one mean different things, hence the separate flag.
        if (hadTZ)
            setenv("TZ", savedTZ.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    static uint32 Local(int year, int month, int day, int hour, int minute, int second)
    {
        std::tm t{};
        // tm counts years from 1900 and months from 0, so July 2024 becomes 124 and 6.
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = hour;
        t.tm_min = minute;
        t.tm_sec = second;
        // -1 leaves daylight saving to mktime: January comes out 5 hours behind UTC, July 4.
        t.tm_isdst = -1;
        return uint32(std::mktime(&t));
    }

    // A Str255 holds its length in byte 0 and the text from byte 1.
    static std::string S(const Str255 p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

    bool hadTZ = false;
    std::string savedTZ;
};

}   // namespace

TEST_F(DateTimeTest, SecondsToDateRecGivesLocalFields)
{
    struct Case {
        uint32 seconds;
        dateRec expected;
    };
    const Case cases[] = {
        {Local(2024, 1, 1, 0, 0, 0), {2024, 1, 1, 0, 0, 0, 1}},      // a Monday
        {Local(2024, 7, 4, 23, 59, 58), {2024, 7, 4, 23, 59, 58, 4}},  // summer time
        {Local(2023, 12, 31, 12, 30, 0), {2023, 12, 31, 12, 30, 0, 0}},
        // 05:00 UTC on 1 January 2024 is midnight here.
        {1704085200u, {2024, 1, 1, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        dateRec d{};
        SecondsToDateRec(c.seconds, &d);
        // Comparing raw bytes works only while the record has no padding, which the size assertion
        // below guards: 7 fields of 2 bytes make 14.
        EXPECT_EQ(std::memcmp(&d, &c.expected, sizeof d), 0)
            << d.year << "-" << d.month << "-" << d.day << " " << d.hour << ":" << d.minute << ":" << d.second
            << " wd " << d.dayOfWeek;
    }
    SecondsToDateRec(0, nullptr);
    static_assert(sizeof(dateRec) == 14, "seven int16 fields");
}

TEST_F(DateTimeTest, FormatTimePStr)
{
    Str255 out;
    uint32 t = Local(2024, 3, 1, 9, 5, 7);
    FormatTimePStr(t, true, out);
    EXPECT_EQ(S(out), "09:05:07");
    FormatTimePStr(t, false, out);
    EXPECT_EQ(S(out), "09:05");
    FormatTimePStr(Local(2024, 8, 1, 23, 0, 59), true, out);
    EXPECT_EQ(S(out), "23:00:59");
}

TEST_F(DateTimeTest, CurrentSecondsAndMillisecondStamp)
{
    // The clock is read before and after the call, so the answer must lie between the two however
    // slowly the test runs.
    std::time_t before = std::time(nullptr);
    int32 now = 0;
    GetCurrentSeconds(&now);
    std::time_t after = std::time(nullptr);
    EXPECT_GE(now, int32(before));
    EXPECT_LE(now, int32(after));
    GetCurrentSeconds(nullptr);

    timeval tv{};
    gettimeofday(&tv, nullptr);
    unsigned long long low = (unsigned long long)tv.tv_sec * 1000 + tv.tv_usec / 1000;
    char buffer[kMillisecondStampSize];
    // With the buffer full of 'x', strlen can equal n only if the function wrote the closing NUL
    // itself.
    std::memset(buffer, 'x', sizeof buffer);
    int32 n = FormatMillisecondStamp(buffer);
    gettimeofday(&tv, nullptr);
    unsigned long long high = (unsigned long long)tv.tv_sec * 1000 + tv.tv_usec / 1000;
    // Milliseconds since 1970 have 13 digits from 2001 until 2286.
    EXPECT_EQ(n, 13);
    EXPECT_EQ(int32(std::strlen(buffer)), n);
    unsigned long long stamp = std::strtoull(buffer, nullptr, 10);
    EXPECT_GE(stamp, low);
    EXPECT_LE(stamp, high);
}
