// Printing an output file through CUPS: the destination that a printer name
// or description names, and the print of a file to it, retried three times a
// second apart. A name that matches no destination prints nothing: the
// caller reports it (driver message 9) instead of the file going to whatever
// printer is the default. Only a raw queue gets a file raw: a queue with a
// driver converts the file by its format, and a PDF sent raw to it prints
// blank.
#pragma once

#include <string>

#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"

// The first CUPS destination (in CUPS order) whose name or "printer-info" is
// wanted, byte for byte; found is empty when none is.
void ListCupsPrinters(ConstStringPtr wanted, StringPtr found);
// Prints the file at path (title: the file name when null or empty) to the
// printer; null prints to the default destination, an empty name prints
// nothing. raw sends the file with raw=on when the queue is a raw one; else
// CUPS is told its format (the MIME type, e.g. kCupsFormatPDF; null lets CUPS
// guess it). media, when given, is the paper (a CUPS "media" name, e.g. from
// CupsMediaForSize): without it a queue prints on its own default paper. 0
// when CUPS took the job, 1 when it did not.
int16 PrintFileToCups(const char* path, const char* title, ConstStringPtr printer, uint8 raw, const char* format,
                      const char* media = nullptr);
// The CUPS media name of the paper for a page size in points, either way
// up (the standard size it is within CUPS's tolerance of,
// "na_letter_8.5x11in", else a custom size); empty for a size that is none.
std::string CupsMediaForSize(double widthPoints, double heightPoints);

inline constexpr const char* kCupsFormatPDF = "application/pdf";
inline constexpr const char* kCupsFormatPostScript = "application/postscript";
