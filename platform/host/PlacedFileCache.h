// The placed-file cache: what the host read and parsed of a placed file
// (picture, PDF page, EPS), shared by every import of it (ReadPlacedFile),
// every drawing of it (PageRenderer.cpp) and the tracing of its clipping path
// (Clipping.cpp), so that a file that many records place is read once a job.
//
// Invariants:
// - An entry stands for one path at one size, modification and change
//   time. A lookup takes the file's stamp afresh, except within one round
//   of a job (NewPlacedFileRound): an export or print starts a round per
//   page, inside which the page's records are merged and drawn, and the
//   first lookup of a file in a round takes its stamp for the rest of it. So
//   a file is stat'ed once a record however often it is placed, linked and
//   drawn, and a file changed on disk is read again from the next round
//   on, its old entry going; a file gone answers nothing.
// - Entries go when the outermost export or print ends (PlacedFileJob), when
//   a document closes and when the host shuts down (ReleasePlacedFiles), so
//   no decoded image, file's bytes or open file outlives the job. Between
//   those, at most 64 files and 256 MB of decoded pictures, bytes read and
//   opened PDFs are kept, the least recently used going first.
// - A file is opened once for its stamp: its bytes serve the import's checks,
//   its reading, its decoding and poppler.
// - What a lookup hands out is a counted reference: it stays good after the
//   entry has gone.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sdk/K2Types.h"

using cairo_surface_t = struct _cairo_surface;
using PopplerDocument = struct _PopplerDocument;

namespace host::gfx {

using ImageRef = std::shared_ptr<cairo_surface_t>;
using PDFRef = std::shared_ptr<PopplerDocument>;
using FileBytes = std::shared_ptr<const std::vector<unsigned char>>;

// The file's bytes as it is now, read once for its stamp and shared by the
// import's checks, its reading and its decoding; null when the file is not
// there, cannot be read or is empty.
FileBytes PlacedFileBytes(const std::string& path);

// The picture decoded ("png", "jpeg", "tiff"); null when it does not decode.
// A JPEG's surface carries the file's own bytes for the PDF surface to embed.
ImageRef DecodedImage(const std::string& path, const std::string& kind);
// The PDF file opened with poppler; null when poppler cannot open it.
PDFRef OpenedPDF(const std::string& path);

struct PlacedFileInfo;   // GraphicsModel.h
using PlacedFileReader = std::function<bool(PlacedFileInfo* info, std::string* why)>;
// What ReadPlacedFile answered for this file and these arguments, reading
// it with `read` the first time.
bool RememberedRead(const std::string& path, int32 pdfPage1, int32 pdfCrop, bool transparentBackground,
                    const PlacedFileReader& read, PlacedFileInfo* out, std::string* why);

// Whether no plug-in's place provider takes the file as it is now (as
// remembered by RememberNoPlaceProvider for its current stamp, within the
// job: outside one nothing is remembered).
bool NoPlaceProviderFor(const std::string& path);
void RememberNoPlaceProvider(const std::string& path);

// Starts a new round of checks (see above); no effect outside a job.
void NewPlacedFileRound();

// Drops every entry.
void ReleasePlacedFiles();
// How many files the cache holds (for tests).
size_t CachedPlacedFileCount();

// Spans one export or print: the entries go when the outermost one ends, so
// a merge that places records inside it shares them across its records.
class PlacedFileJob {
public:
    PlacedFileJob();
    ~PlacedFileJob();
    PlacedFileJob(const PlacedFileJob&) = delete;
    PlacedFileJob& operator=(const PlacedFileJob&) = delete;
};

}  // namespace host::gfx
