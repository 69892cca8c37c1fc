// Reading placed files: the kind from the first bytes, then the size and
// resolution from the file itself. PNG goes through cairo's decoder (so a
// damaged PNG fails); JPEG and TIFF are read here, far enough to know their
// size and that the data is all there (a JPEG's scans must end in its end
// marker, a TIFF's strips or tiles must lie inside the file); a PDF is opened
// with poppler (page count) and its page boxes read with qpdf; an EPS needs
// its bounding-box comment. Each file is read once a job, its bytes once
// for all of these: the answers, the decoded PNG and the opened PDF stay in
// the placed-file cache.
#define POINTERHOLDER_TRANSITION 4
#include "GraphicsModel.h"
#include "PlacedFileCache.h"

#include <cairo.h>
#include <poppler.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

#include "platform/sdk/IPlacedVectorItem.h"

namespace host::gfx {

namespace {

using Bytes = std::vector<unsigned char>;

// The index is not checked here, so a caller must know that four bytes from `at` lie inside the
// buffer.
uint32 BE32(const Bytes& b, size_t at) { return uint32(b[at]) << 24 | uint32(b[at + 1]) << 16 | uint32(b[at + 2]) << 8 | b[at + 3]; }
// Needs two bytes from `at`; the bytes 0x01 0x2C give 300.
uint16 BE16(const Bytes& b, size_t at) { return uint16(b[at] << 8 | b[at + 1]); }

// Returns false in every case, so a reader can report and leave in one statement. A caller that
// wants no reason passes null.
bool Fail(std::string* why, const std::string& text)
{
    if (why)
        *why = text;
    return false;
}

// Turns the pixel size into points and must run after the reader has set size and resolution. A
// resolution that is missing or not positive becomes 72, and the value used is written back so
// that `info` agrees with its bounds. 600 pixels at 300 ppi come out as 600 * 72 / 300 = 144
// points.
void SetImageBounds(PlacedFileInfo* info)
{
    const PMReal rx = info->resolutionX > 0 ? info->resolutionX : 72;
    const PMReal ry = info->resolutionY > 0 ? info->resolutionY : 72;
    info->resolutionX = rx;
    info->resolutionY = ry;
    info->innerBounds = PMRect(0, 0, info->pixelWidth * 72.0 / rx, info->pixelHeight * 72.0 / ry);
}

// --- PNG -----------------------------------------------------------------------

bool ReadPNG(const std::string& path, const Bytes& b, PlacedFileInfo* info, std::string* why)
{
    // 33 bytes are the 8-byte signature and the whole IHDR chunk (length 4, type 4, data 13,
    // checksum 4). The fixed offsets read below, up to 25, rest on this test.
    if (b.size() < 33 || std::memcmp(&b[12], "IHDR", 4) != 0)
        return Fail(why, "the PNG file has no header");
    info->kind = "png";
    info->pixelWidth = int32(BE32(b, 16));
    info->pixelHeight = int32(BE32(b, 20));
    info->bitsPerChannel = b[24];
    const int colourType = b[25];
    // Indexed by the PNG colour type: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGB with
    // alpha. Types 1 and 5 do not exist and give 0, as does a type above 6. A palette picture
    // counts as one channel, its index.
    static const int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    info->channels = colourType <= 6 ? kChannels[colourType] : 0;
    info->hasAlpha = colourType == 4 || colourType == 6;
    // The resolution: pHYs in pixels per metre.
    for (size_t at = 8; at + 12 <= b.size();) {
        // A chunk is a length, a type, the data and a checksum, so it takes 12 bytes more than its
        // length says. Its data starts at `at + 8`.
        const uint32 len = BE32(b, at);
        // A chunk that runs past the end only stops the search for resolution and transparency.
        // Whether the picture is usable is settled by the decoding further down.
        if (at + 12 + size_t(len) > b.size())
            break;
        // A tRNS chunk gives transparency to a picture whose colour type has no alpha channel of
        // its own.
        if (std::memcmp(&b[at + 4], "tRNS", 4) == 0)
            info->hasAlpha = true;
        // The data is two 4-byte densities and a unit byte, 1 meaning the metre. The length is
        // tested before the unit byte is read; with another unit the numbers are only a ratio, and
        // the resolution stays unset.
        if (std::memcmp(&b[at + 4], "pHYs", 4) == 0 && len >= 9 && b[at + 16] == 1) {
            // Whole pixels per metre cannot hold 72 or 300 ppi exactly.
            auto ppi = [](uint32 ppm) {
                // 2835 per metre is 72.009 and becomes 72; 11811 is 299.9994 and becomes 300. A
                // value such as 1000, which is 25.4, lies too far from a whole number and is kept.
                const PMReal v = ppm * 0.0254;
                return std::fabs(v - std::round(v)) < 0.05 ? std::round(v) : v;
            };
            info->resolutionX = ppi(BE32(b, at + 8));
            info->resolutionY = ppi(BE32(b, at + 12));
        }
        // PNG requires pHYs and tRNS to come before the image data, so nothing sought here can
        // follow.
        if (std::memcmp(&b[at + 4], "IDAT", 4) == 0)
            break;
        // Moves on by at least 12 bytes even for an empty chunk, so the walk comes to an end.
        at += 12 + size_t(len);
    }
    // The decoder has the last word on damage; drawing takes its pixels.
    const ImageRef s = DecodedImage(path, "png");
    // A failed decode counts as 0 by 0 and is refused below together with a decoded size that
    // differs from the header's.
    const int w = s ? cairo_image_surface_get_width(s.get()) : 0;
    const int h = s ? cairo_image_surface_get_height(s.get()) : 0;
    if (!s || w != info->pixelWidth || h != info->pixelHeight || w <= 0 || h <= 0)
        return Fail(why, "the PNG file is damaged");
    SetImageBounds(info);
    return true;
}

// --- JPEG -----------------------------------------------------------------------

bool IsSOF(uint8 m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

// Walks the marker segments from behind the two-byte start marker, which Parse has already
// matched. The only successful way out of the loop is the end marker after a frame header and a
// scan. A progressive file has several scans, so after each one the walk goes on with the next
// marker.
bool ReadJPEG(const Bytes& b, PlacedFileInfo* info, std::string* why)
{
    info->kind = "jpeg";
    bool haveFrame = false, haveScan = false;
    size_t at = 2;
    while (true) {
        // Markers may be padded with 0xFF.
        while (at < b.size() && b[at] == 0xFF && at + 1 < b.size() && b[at + 1] == 0xFF)
            ++at;
        // Both marker bytes must be there before they are read; running out here means that the
        // end marker never came.
        if (at + 2 > b.size())
            return Fail(why, "the JPEG file is truncated");
        if (b[at] != 0xFF)
            return Fail(why, "the JPEG file is damaged");
        const uint8 m = b[at + 1];
        at += 2;
        if (m == 0xD9) {
            if (!haveFrame || !haveScan)
                return Fail(why, "the JPEG file has no image");
            break;
        }
        // These markers (TEM and the restarts) stand alone. Reading a length after them would take
        // the next marker's bytes for one.
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7))
            continue;
        if (at + 2 > b.size())
            return Fail(why, "the JPEG file is truncated");
        // The length counts its own two bytes but not the marker, so `at + len` is where the next
        // marker starts, and less than 2 is impossible.
        const size_t len = BE16(b, at);
        if (len < 2 || at + len > b.size())
            return Fail(why, "the JPEG file is truncated");
        // Offsets from the length field: sample precision at 2, height at 3, width at 5, number of
        // components at 7. That is why 8 bytes are the least accepted. Height comes before width.
        if (IsSOF(m)) {
            if (len < 8)
                return Fail(why, "the JPEG file is damaged");
            info->bitsPerChannel = b[at + 2];
            info->pixelHeight = BE16(b, at + 3);
            info->pixelWidth = BE16(b, at + 5);
            info->channels = b[at + 7];
            haveFrame = true;
        } else if (m == 0xE0 && len >= 14 && std::memcmp(&b[at + 2], "JFIF\0", 5) == 0) {
            // The unit byte follows the length (2), the "JFIF" tag with its zero (5) and the
            // version (2), hence offset 9. Unit 1 is dots per inch and 2 dots per centimetre; unit
            // 0 states only a pixel ratio, so the resolution stays unset and SetImageBounds takes
            // 72.
            const int units = b[at + 9];
            const PMReal xd = BE16(b, at + 10), yd = BE16(b, at + 12);
            if (units == 1 && xd > 0 && yd > 0) {
                info->resolutionX = xd;
                info->resolutionY = yd;
            } else if (units == 2 && xd > 0 && yd > 0) {
                // 118 dots per centimetre become 118 * 2.54 = 299.72 per inch.
                info->resolutionX = xd * 2.54;
                info->resolutionY = yd * 2.54;
            }
        }
        at += len;
        if (m == 0xDA) {
            // A scan cannot be decoded without the frame header that describes its components, so
            // the order is enforced.
            if (!haveFrame)
                return Fail(why, "the JPEG file is damaged");
            haveScan = true;
            // The entropy-coded data runs to the next marker that is not a
            // stuffed byte or a restart.
            while (true) {
                if (at + 1 >= b.size())
                    return Fail(why, "the JPEG file is truncated");
                // FF 00 is a data byte of 0xFF, and FF D0 to FF D7 are restarts inside the scan.
                // On FF FF the walk moves one byte only, so that the second FF is tried as the
                // start of a marker.
                if (b[at] == 0xFF && b[at + 1] != 0x00 && !(b[at + 1] >= 0xD0 && b[at + 1] <= 0xD7) && b[at + 1] != 0xFF)
                    break;
                ++at;
            }
        }
    }
    // Also refuses a frame header that gives its height as 0.
    if (info->pixelWidth <= 0 || info->pixelHeight <= 0)
        return Fail(why, "the JPEG file has no size");
    SetImageBounds(info);
    return true;
}

// --- TIFF ------------------------------------------------------------------------

struct TiffReader {
    // Refers to the caller's bytes without owning them, so the reader must not outlive them.
    const Bytes& b;
    // The byte order of the whole file; every multi-byte number must be read through U16 or U32 to
    // honour it.
    bool little;
    uint16 U16(size_t at) const { return little ? uint16(b[at] | b[at + 1] << 8) : BE16(b, at); }
    uint32 U32(size_t at) const
    {
        return little ? uint32(b[at]) | uint32(b[at + 1]) << 8 | uint32(b[at + 2]) << 16 | uint32(b[at + 3]) << 24
                      : BE32(b, at);
    }
    // Bytes per value for each TIFF field type, 0 for an unknown one.
    static size_t TypeSize(uint16 type)
    {
        switch (type) {
        case 1: case 2: case 6: case 7: return 1;
        case 3: case 8: return 2;
        case 4: case 9: case 11: return 4;
        case 5: case 10: case 12: return 8;
        default: return 0;
        }
    }
    // The values of one entry as unsigned numbers (SHORT or LONG); false when
    // they do not lie inside the file.
    bool Values(size_t entry, std::vector<uint32>* out) const
    {
        // An entry is 12 bytes: tag (2), type (2), count (4), then the values themselves or their
        // offset (4).
        const uint16 type = U16(entry + 2);
        const uint32 count = U32(entry + 4);
        const size_t size = TypeSize(type);
        // The limit on the count is tested before anything is stored, so a damaged entry cannot
        // ask for billions of values.
        if ((type != 3 && type != 4) || count > (1u << 24))
            return false;
        size_t at = entry + 8;
        // Values that fit in four bytes lie in the entry itself. Two SHORTs take 4 bytes and are
        // read at `entry + 8`; three take 6, so those four bytes are then an offset into the file.
        if (size * count > 4) {
            at = U32(entry + 8);
            if (at + size * count > b.size())
                return false;
        }
        out->clear();
        for (uint32 i = 0; i < count; ++i)
            out->push_back(type == 3 ? U16(at + i * 2) : U32(at + i * 4));
        return true;
    }
    // A RATIONAL is two LONGs, numerator and denominator. Its eight bytes never fit in the entry,
    // so the value is always reached through the offset. When the result is false `*v` is
    // unchanged, which lets ReadTIFF keep 0 for "no resolution".
    bool Rational(size_t entry, PMReal* v) const
    {
        if (U16(entry + 2) != 5)
            return false;
        const size_t at = U32(entry + 8);
        if (at + 8 > b.size())
            return false;
        const uint32 den = U32(at + 4);
        if (den == 0)
            return false;
        *v = PMReal(U32(at)) / den;
        return true;
    }
};

// Reads the first image directory only. Parse has made sure of the 8 header bytes, so the byte
// order and the directory's offset can be read at once.
bool ReadTIFF(const Bytes& b, PlacedFileInfo* info, std::string* why)
{
    info->kind = "tiff";
    TiffReader r{b, b[0] == 'I'};
    const size_t ifd = r.U32(4);
    if (ifd + 2 > b.size())
        return Fail(why, "the TIFF file is truncated");
    const uint16 n = r.U16(ifd);
    // Covers the entry count, the 12-byte entries and the 4-byte offset of the next directory.
    // This one test is what lets the loop read any entry without checking again.
    if (ifd + 2 + size_t(n) * 12 + 4 > b.size())
        return Fail(why, "the TIFF file is truncated");
    std::vector<uint32> offsets, counts, v;
    PMReal xres = 0, yres = 0;
    // The values that TIFF lays down for absent tags: inches here, one sample per pixel and one
    // bit per sample below.
    int unit = 2;
    int extra = 0;
    info->channels = 1;
    info->bitsPerChannel = 1;
    for (uint16 i = 0; i < n; ++i) {
        const size_t e = ifd + 2 + size_t(i) * 12;
        const uint16 tag = r.U16(e);
        switch (tag) {
        case 256: if (r.Values(e, &v) && !v.empty()) info->pixelWidth = int32(v[0]); break;
        case 257: if (r.Values(e, &v) && !v.empty()) info->pixelHeight = int32(v[0]); break;
        // This tag has one value per sample, as in 8, 8, 8 for RGB; the first stands for all.
        case 258: if (r.Values(e, &v) && !v.empty()) info->bitsPerChannel = int32(v[0]); break;
        case 277: if (r.Values(e, &v) && !v.empty()) info->channels = int32(v[0]); break;
        // The number of extra samples is what counts, not their meaning: any at all sets hasAlpha.
        case 338: if (r.Values(e, &v)) extra = int32(v.size()); break;
        case 296: if (r.Values(e, &v) && !v.empty()) unit = int(v[0]); break;
        case 282: r.Rational(e, &xres); break;
        case 283: r.Rational(e, &yres); break;
        // Strips (273 with sizes in 279) and tiles (324 with sizes in 325) fill the same two
        // lists, so one check below serves both layouts.
        case 273: case 324:
            if (!r.Values(e, &offsets))
                return Fail(why, "the TIFF file is truncated");
            break;
        case 279: case 325:
            if (!r.Values(e, &counts))
                return Fail(why, "the TIFF file is truncated");
            break;
        default: break;
        }
    }
    // Offsets and sizes go in pairs, so lists of unequal length are refused before the loop below
    // indexes both.
    if (info->pixelWidth <= 0 || info->pixelHeight <= 0 || offsets.empty() || offsets.size() != counts.size())
        return Fail(why, "the TIFF file is damaged");
    for (size_t i = 0; i < offsets.size(); ++i)
        if (size_t(offsets[i]) + counts[i] > b.size())
            return Fail(why, "the TIFF file is truncated");
    info->hasAlpha = extra > 0;
    // Unit 1 means that the numbers have no absolute unit, so they are not taken as a resolution.
    if (xres > 0 && yres > 0 && unit != 1) {
        // Unit 3 is the centimetre.
        const PMReal f = unit == 3 ? 2.54 : 1.0;
        info->resolutionX = xres * f;
        info->resolutionY = yres * f;
    }
    SetImageBounds(info);
    return true;
}

// --- EPS -------------------------------------------------------------------------

bool ReadEPS(const Bytes& b, PlacedFileInfo* info, std::string* why)
{
    info->kind = "eps";
    size_t start = 0, length = b.size();
    if (b[0] == 0xC5) {   // the binary header of a DOS EPS file
        if (b.size() < 30)
            return Fail(why, "the EPS file is truncated");
        // The header's numbers are little-endian: the PostScript section's offset at byte 4 and
        // its length at byte 8. Everything after this looks at that section only.
        start = size_t(b[4]) | size_t(b[5]) << 8 | size_t(b[6]) << 16 | size_t(b[7]) << 24;
        length = size_t(b[8]) | size_t(b[9]) << 8 | size_t(b[10]) << 16 | size_t(b[11]) << 24;
        if (start + length > b.size())
            return Fail(why, "the EPS file is truncated");
    }
    const std::string text(reinterpret_cast<const char*>(b.data()) + start, length);
    if (text.rfind("%!PS", 0) != 0)
        return Fail(why, "the EPS file has no PostScript");
    // Tries each occurrence of the comment until four numbers follow it, so a box deferred to the
    // trailer is found there. At most 200 characters are copied for each try.
    auto box = [&](const std::string& key, PMRect* out) {
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
            std::istringstream in(text.substr(at + key.size(), 200));
            PMReal l, bt, rt, tp;
            if (in >> l >> bt >> rt >> tp) {   // "(atend)" does not parse: look further
                *out = PMRect(l, bt, rt, tp);
                return true;
            }
        }
        return false;
    };
    PMRect bb;
    // The high-resolution box comes first because it can carry fractions of a point.
    if (!box("%%HiResBoundingBox:", &bb) && !box("%%BoundingBox:", &bb))
        return Fail(why, "the EPS file has no bounding box");
    if (bb.right <= bb.left || bb.bottom <= bb.top)   // y up: top is the larger value
        return Fail(why, "the EPS file's bounding box is empty");
    // The source box keeps the file's own coordinates while the inner bounds start at 0, 0. A box
    // of 10 20 110 220 gives inner bounds 100 wide and 200 high.
    info->sourceBox = bb;
    info->innerBounds = PMRect(0, 0, bb.right - bb.left, bb.bottom - bb.top);
    return true;
}

// --- PDF --------------------------------------------------------------------------

bool ReadPDF(const std::string& path, const Bytes& b, int32 page1, int32 crop, bool transparent, PlacedFileInfo* info,
             std::string* why)
{
    info->kind = "pdf";
    const PDFRef doc = OpenedPDF(path);
    if (!doc)
        return Fail(why, "the PDF file cannot be opened");
    const int pages = poppler_document_get_n_pages(doc.get());
    if (pages <= 0)
        return Fail(why, "the PDF file has no pages");
    info->pdfPageCount = pages;
    // From a page number counted from 1 to an index counted from 0, held inside the document: of 3
    // pages, 0 gives index 0 and 9 gives index 2.
    info->pdfPage = std::clamp(page1 - 1, 0, pages - 1);
    // A crop outside 0 to 7 is taken as the crop box.
    info->pdfCrop = crop >= 0 && crop <= 7 ? crop : kPDFCropCrop;
    info->transparentBackground = transparent;
    try {
        QPDF q;
        q.setSuppressWarnings(true);
        // qpdf parses the bytes already in memory; the path serves only as a name for its
        // messages. It reports damage by throwing, hence the try block.
        q.processMemoryFile(path.c_str(), reinterpret_cast<const char*>(b.data()), b.size());
        auto all = QPDFPageDocumentHelper(q).getAllPages();
        // The index was fitted to poppler's page count, and qpdf may find fewer pages in a damaged
        // file.
        if (size_t(info->pdfPage) >= all.size())
            return Fail(why, "the PDF file's page cannot be read");
        QPDFPageObjectHelper& p = all[size_t(info->pdfPage)];
        QPDFObjectHandle h;
        switch (info->pdfCrop) {
        case kPDFCropArt: h = p.getArtBox(); break;
        case kPDFCropTrim: h = p.getTrimBox(); break;
        case kPDFCropBleed: h = p.getBleedBox(); break;
        case kPDFCropMedia: h = p.getMediaBox(); break;
        default: h = p.getCropBox(); break;   // the bounding boxes: the page as shown
        }
        if (!h.isRectangle())
            return Fail(why, "the PDF page has no size");
        const QPDFObjectHandle::Rectangle r = h.getArrayAsRectangle();
        // A PDF rectangle may name any two opposite corners, so they are put in order before a
        // width or height is taken.
        info->sourceBox = PMRect(std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx),
                                 std::max(r.lly, r.ury));
        PMReal w = info->sourceBox.Width(), hgt = info->sourceBox.Height();
        // The rotation may be inherited from the page tree, so it is not looked up in the page's
        // own dictionary alone.
        QPDFObjectHandle rot = p.getAttribute("/Rotate", false);
        // The double remainder brings negative and large angles into 0 to 359: -90 gives 270 and
        // 450 gives 90. A page of 612 by 792 so turned gets inner bounds of 792 by 612, while
        // sourceBox stays unturned.
        if (rot.isInteger() && (((rot.getIntValue() % 360) + 360) % 360 == 90 || ((rot.getIntValue() % 360) + 360) % 360 == 270))
            std::swap(w, hgt);
        if (w <= 0 || hgt <= 0)
            return Fail(why, "the PDF page has no size");
        info->innerBounds = PMRect(0, 0, w, hgt);
    } catch (const std::exception&) {
        return Fail(why, "the PDF file is damaged");
    }
    return true;
}

// Picks the reader by the first bytes, so a wrong file extension does no harm. The readers fill a
// local `info`, and some set fields before they fail; `*out` is written only on success, so a
// caller never sees a half-filled answer.
bool Parse(const std::string& path, int32 pdfPage1, int32 pdfCrop, bool transparentBackground, PlacedFileInfo* out,
           std::string* why)
{
    PlacedFileInfo info;
    if (!FileStamp(path, &info.fileSize, &info.modTime))
        return Fail(why, "the file is missing");
    // Read once: the decoders and poppler take the same bytes.
    const FileBytes bytes = PlacedFileBytes(path);
    // Five bytes are the longest signature tested without a further minimum that matters, "%PDF-",
    // so the readers may look at the first bytes freely.
    if (!bytes || bytes->size() < 5)
        return Fail(why, "the file cannot be read or is too short to be a picture");
    const Bytes& b = *bytes;
    bool ok = false;
    static const unsigned char kPNG[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (b.size() >= 8 && std::memcmp(b.data(), kPNG, 8) == 0)
        ok = ReadPNG(path, b, &info, why);
    else if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
        ok = ReadJPEG(b, &info, why);
    else if (b.size() >= 8 && ((b[0] == 'I' && b[1] == 'I' && b[2] == 42 && b[3] == 0) ||
                               (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == 42)))
        ok = ReadTIFF(b, &info, why);
    else if (b.size() >= 5 && std::memcmp(b.data(), "%PDF-", 5) == 0)
        ok = ReadPDF(path, b, pdfPage1, pdfCrop, transparentBackground, &info, why);
    else if ((b.size() >= 4 && std::memcmp(b.data(), "%!PS", 4) == 0) ||
             (b.size() >= 4 && b[0] == 0xC5 && b[1] == 0xD0 && b[2] == 0xD3 && b[3] == 0xC6))
        ok = ReadEPS(b, &info, why);
    else
        return Fail(why, "the file is not of a kind the host places");
    if (ok && out)
        *out = info;
    return ok;
}

}  // namespace

// The way in for the rest of the host. Parse runs only when the cache has no answer for this path
// and these arguments. The PDF arguments are part of what is remembered, so two pages of one file
// have separate answers.
bool ReadPlacedFile(const std::string& path, int32 pdfPage1, int32 pdfCrop, bool transparentBackground,
                    PlacedFileInfo* out, std::string* why)
{
    return RememberedRead(
        path, pdfPage1, pdfCrop, transparentBackground,
        [&](PlacedFileInfo* info, std::string* reason) {
            return Parse(path, pdfPage1, pdfCrop, transparentBackground, info, reason);
        },
        out, why);
}

}  // namespace host::gfx
