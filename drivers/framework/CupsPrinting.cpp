// CUPS destinations and printing (see CupsPrinting.h).
#include "drivers/framework/CupsPrinting.h"

#include <cups/cups.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "common/Delay.h"

namespace {

constexpr int32 kPrintAttempts = 3;
// Ticks are sixtieths of a second.
constexpr uint32 kRetryTicks = 60;

std::string FromPascal(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

void ToPascal(const char* text, StringPtr out)
{
    // A length byte counts no further than 255, so longer text is cut; the output buffer needs up
    // to 256 bytes.
    const size_t length = std::min<size_t>(std::strlen(text), 255);
    out[0] = uint8(length);
    std::memcpy(out + 1, text, length);
}

// A queue without a driver (cupsd's "Local Raw Printer") passes a job on as
// it came; every other queue runs filters that must know the format.
bool IsRawQueue(const cups_dest_t& dest)
{
    const char* model = cupsGetOption("printer-make-and-model", dest.num_options, dest.options);
    return model && std::strcmp(model, "Local Raw Printer") == 0;
}

}  // namespace

void ListCupsPrinters(ConstStringPtr wanted, StringPtr found)
{
    if (found)
        found[0] = 0;
    if (!wanted || !found)
        return;
    const std::string want = FromPascal(wanted);
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests(&dests);
    for (int i = 0; i < count; ++i) {
        const char* info = cupsGetOption("printer-info", dests[i].num_options, dests[i].options);
        // The first hit in list order wins, so a description matching on an earlier queue beats an
        // exact name on a later one. A queue may have no description, hence the null check.
        if (want == dests[i].name || (info && want == info)) {
            ToPascal(dests[i].name, found);
            // Leaving the loop rather than the function lets the list still be freed below.
            break;
        }
    }
    cupsFreeDests(count, dests);
}

std::string CupsMediaForSize(double widthPoints, double heightPoints)
{
    // PWG sizes are in hundredths of millimetres, the paper upright: a
    // landscape page goes on the same paper, turned.
    const double width = std::min(widthPoints, heightPoints) * 2540.0 / 72.0;
    // A landscape letter page of 792 by 612 points becomes 21590 wide and 27940 high, the same as
    // the upright one.
    const double height = std::max(widthPoints, heightPoints) * 2540.0 / 72.0;
    // Written as a negated test so that NaN, which fails every comparison, is turned away too. The
    // upper bound keeps the rounded values within an int.
    if (!(width >= 1 && height >= 1 && width < 1e7 && height < 1e7))
        return {};
    const pwg_media_t* media = pwgMediaForSize(int(std::lround(width)), int(std::lround(height)));
    return media && media->pwg ? media->pwg : std::string();
}

int16 PrintFileToCups(const char* path, const char* title, ConstStringPtr printer, uint8 raw, const char* format,
                      const char* media)
{
    if (!path || !path[0])
        return 1;
    const std::string wanted = printer ? FromPascal(printer) : std::string();
    if (printer && wanted.empty())
        return 1;
    std::string name;
    bool rawQueue = false;
    {
        cups_dest_t* dests = nullptr;
        const int count = cupsGetDests(&dests);
        // A null name asks CUPS for the default destination. The result points into the list, so
        // name and raw state are copied out before the list is freed.
        const cups_dest_t* d = cupsGetDest(printer ? wanted.c_str() : nullptr, nullptr, count, dests);
        // A given name is kept even when no queue matched; it is never swapped for the default.
        name = printer ? wanted : d ? d->name : "";
        rawQueue = d && IsRawQueue(*d);
        cupsFreeDests(count, dests);
    }
    if (name.empty())
        return 1;
    cups_option_t* options = nullptr;
    int optionCount = 0;
    if (raw && rawQueue)
        optionCount = cupsAddOption("raw", "on", optionCount, &options);
    else if (format && format[0])
        optionCount = cupsAddOption("document-format", format, optionCount, &options);
    if (media && media[0])
        optionCount = cupsAddOption("media", media, optionCount, &options);
    std::string jobTitle = title && title[0] ? title : path;
    // Without a title the job is named after the file: "/tmp/out.pdf" becomes "out.pdf".
    if (!(title && title[0]))
        if (const size_t slash = jobTitle.rfind('/'); slash != std::string::npos)
            jobTitle.erase(0, slash + 1);
    int job = 0;
    // cupsPrintFile returns 0 on failure and the job number otherwise. The loop stops at the first
    // number, so an accepted file is not sent twice.
    for (int32 attempt = 0; attempt < kPrintAttempts && job == 0; ++attempt) {
        if (attempt > 0)
            DelayTicks(kRetryTicks, nullptr);
        job = cupsPrintFile(name.c_str(), path, jobTitle.c_str(), optionCount, options);
    }
    cupsFreeOptions(optionCount, options);
    return job == 0 ? 1 : 0;
}
