// The placed-file cache (PlacedFileCache.h): one entry per placed file,
// holding the import's answers, the decoded picture and the opened PDF, and
// the decoders that fill it (PNG through cairo, JPEG through libjpeg, TIFF
// through libtiff).
#include "PlacedFileCache.h"

#include <cairo.h>
#include <jpeglib.h>
#include <poppler.h>
#define TIFF_DISABLE_DEPRECATED   // libtiff's old int32 names would clash with the SDK's
#include <tiffio.h>

#include <sys/stat.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "GraphicsModel.h"

namespace host::gfx {
namespace {

// Bounds between releases; a job that places fewer files never meets them.
constexpr size_t kMaxFiles = 64;
constexpr size_t kMaxBytes = size_t(256) << 20;

std::vector<unsigned char> ReadAll(const std::string& path)
{
    std::vector<unsigned char> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};
void JpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

cairo_surface_t* DecodeJPEG(const FileBytes& file)
{
    auto* bytes = new std::vector<unsigned char>(*file);
    if (bytes->empty()) {
        delete bytes;
        return nullptr;
    }
    jpeg_decompress_struct info;
    JpegError err;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegFail;
    cairo_surface_t* surface = nullptr;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        if (surface)
            cairo_surface_destroy(surface);
        delete bytes;
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes->data(), static_cast<unsigned long>(bytes->size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;   // CMYK and grey come out as RGB too
    jpeg_start_decompress(&info);
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(info.output_width), int(info.output_height));
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<unsigned char> row(size_t(info.output_width) * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW r = row.data();
        const int y = int(info.output_scanline);
        jpeg_read_scanlines(&info, &r, 1);
        auto* out = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
        for (size_t x = 0; x < info.output_width; ++x)
            out[x] = 0xFF000000u | uint32_t(row[x * 3]) << 16 | uint32_t(row[x * 3 + 1]) << 8 | row[x * 3 + 2];
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    cairo_surface_mark_dirty(surface);
    // The PDF surface embeds the file's own bytes instead of the pixels.
    cairo_surface_set_mime_data(surface, CAIRO_MIME_TYPE_JPEG, bytes->data(), bytes->size(),
                                [](void* p) { delete static_cast<std::vector<unsigned char>*>(p); }, bytes);
    return surface;
}

// libtiff reading from the file's bytes in memory.
struct TiffMemory {
    const std::vector<unsigned char>& bytes;
    toff_t at = 0;
};
tsize_t TiffRead(thandle_t h, tdata_t to, tsize_t n)
{
    auto* m = static_cast<TiffMemory*>(h);
    const toff_t left = m->at < m->bytes.size() ? m->bytes.size() - m->at : 0;
    const toff_t count = std::min<toff_t>(left, toff_t(n));
    std::memcpy(to, m->bytes.data() + m->at, size_t(count));
    m->at += count;
    return tsize_t(count);
}
tsize_t TiffWrite(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t TiffSeek(thandle_t h, toff_t offset, int whence)
{
    auto* m = static_cast<TiffMemory*>(h);
    const toff_t base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? toff_t(m->bytes.size()) : 0;
    m->at = base + offset;
    return m->at;
}
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return toff_t(static_cast<TiffMemory*>(h)->bytes.size()); }

cairo_surface_t* DecodeTIFF(const FileBytes& file)
{
    TIFFSetWarningHandler(nullptr);
    TiffMemory memory{*file};
    TIFF* t = TIFFClientOpen("placed", "rm", &memory, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, nullptr,
                             nullptr);
    if (!t)
        return nullptr;
    uint32_t w = 0, h = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    std::vector<uint32_t> px(size_t(w) * h);
    cairo_surface_t* surface = nullptr;
    if (w > 0 && h > 0 && TIFFReadRGBAImageOriented(t, w, h, px.data(), ORIENTATION_TOPLEFT, 0)) {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(h));
        unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (uint32_t y = 0; y < h; ++y) {
            auto* out = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t p = px[size_t(y) * w + x];   // premultiplied ABGR
                out[x] = uint32_t(TIFFGetA(p)) << 24 | uint32_t(TIFFGetR(p)) << 16 | uint32_t(TIFFGetG(p)) << 8 |
                         TIFFGetB(p);
            }
        }
        cairo_surface_mark_dirty(surface);
    }
    TIFFClose(t);
    return surface;
}

cairo_surface_t* DecodePNG(const FileBytes& file)
{
    struct Reader {
        const std::vector<unsigned char>& bytes;
        size_t at = 0;
    } reader{*file};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(
        [](void* closure, unsigned char* to, unsigned int n) {
            auto* r = static_cast<Reader*>(closure);
            if (r->bytes.size() - r->at < n)
                return CAIRO_STATUS_READ_ERROR;
            std::memcpy(to, r->bytes.data() + r->at, n);
            r->at += n;
            return CAIRO_STATUS_SUCCESS;
        },
        &reader);
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS)
        return s;
    cairo_surface_destroy(s);
    return nullptr;
}

// poppler keeps the bytes as long as the document: they go with it.
PopplerDocument* OpenPDF(const FileBytes& file)
{
    auto* held = new FileBytes(file);
    GBytes* bytes = g_bytes_new_with_free_func((*held)->data(), (*held)->size(),
                                               [](gpointer p) { delete static_cast<FileBytes*>(p); }, held);
    PopplerDocument* doc = poppler_document_new_from_bytes(bytes, nullptr, nullptr);
    g_bytes_unref(bytes);
    return doc;
}

using ReadKey = std::tuple<int32, int32, bool>;
struct Read {
    bool ok = false;
    PlacedFileInfo info;
    std::string why;
};

// What the file's inode says; the change time moves with its extended
// attributes too, which the import reads for the file's type.
struct Stamp {
    int64 size = 0;
    int64 modTime = 0;
    int64 changeTime = 0;
    bool operator==(const Stamp&) const = default;
};

bool StatFile(const std::string& path, Stamp* out)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    out->size = int64(st.st_size);
    out->modTime = int64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    out->changeTime = int64(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    return true;
}

struct Entry {
    Stamp stamp;
    uint64 round = 0;   // the round its stamp was taken in
    bool noPlaceProvider = false;
    uint64 lastUse = 0;
    // The file's bytes, read once for the import's checks, its reading and
    // its decoding; a picture lets them go once decoded.
    FileBytes bytes;
    std::map<ReadKey, Read> reads;
    bool imageTried = false;
    ImageRef image;
    bool pdfTried = false;
    PDFRef pdf;
    size_t Bytes() const
    {
        size_t n = 0;
        if (image)
            n += size_t(cairo_image_surface_get_stride(image.get())) * size_t(cairo_image_surface_get_height(image.get()));
        if (pdf)
            n += size_t(stamp.size);   // poppler keeps about what the file holds
        else if (bytes)
            n += bytes->size();
        return n;
    }
};

struct Cache {
    std::unordered_map<std::string, Entry> entries;
    uint64 clock = 0;
    uint64 round = 1;
    int jobs = 0;
};
// Never destroyed: a host stopped from a static destructor still releases here.
Cache& TheCache()
{
    static Cache* c = new Cache;
    return *c;
}

// The path's entry at its current stamp (a fresh one when the file changed),
// the stamp taken once a round inside a job; null when the file is not
// there.
Entry* Lookup(const std::string& path)
{
    Cache& cache = TheCache();
    auto& entries = cache.entries;
    if (auto it = entries.find(path); it != entries.end() && cache.jobs > 0 && it->second.round == cache.round) {
        it->second.lastUse = ++cache.clock;
        return &it->second;
    }
    Stamp stamp;
    if (!StatFile(path, &stamp)) {
        entries.erase(path);
        return nullptr;
    }
    Entry& e = entries[path];
    if (!(e.stamp == stamp)) {
        e = Entry();
        e.stamp = stamp;
    }
    e.round = cache.round;
    e.lastUse = ++cache.clock;
    return &e;
}

// Keeps the cache within its bounds, the least recently used going first;
// `keep` stays whatever it costs.
void Trim(const std::string& keep)
{
    auto& entries = TheCache().entries;
    while (entries.size() > 1) {
        size_t bytes = 0;
        auto oldest = entries.end();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            bytes += it->second.Bytes();
            if (it->first != keep && (oldest == entries.end() || it->second.lastUse < oldest->second.lastUse))
                oldest = it;
        }
        if ((entries.size() <= kMaxFiles && bytes <= kMaxBytes) || oldest == entries.end())
            return;
        entries.erase(oldest);
    }
}

// The entry's bytes, read now when it has none (an empty file reads as
// none).
const FileBytes& BytesOf(Entry& e, const std::string& path)
{
    if (!e.bytes) {
        auto read = std::make_shared<std::vector<unsigned char>>(ReadAll(path));
        if (!read->empty())
            e.bytes = std::move(read);
    }
    return e.bytes;
}

}  // namespace

FileBytes PlacedFileBytes(const std::string& path)
{
    Entry* e = Lookup(path);
    if (!e)
        return nullptr;
    FileBytes out = BytesOf(*e, path);
    Trim(path);
    return out;
}

ImageRef DecodedImage(const std::string& path, const std::string& kind)
{
    Entry* e = Lookup(path);
    if (!e)
        return nullptr;
    if (!e->imageTried) {
        const FileBytes bytes = BytesOf(*e, path);
        cairo_surface_t* s = !bytes ? nullptr
                             : kind == "png"  ? DecodePNG(bytes)
                             : kind == "jpeg" ? DecodeJPEG(bytes)
                             : kind == "tiff" ? DecodeTIFF(bytes)
                                              : nullptr;
        e->imageTried = true;
        e->bytes.reset();
        if (s)
            e->image = ImageRef(s, cairo_surface_destroy);
        ImageRef out = e->image;
        Trim(path);
        return out;
    }
    return e->image;
}

PDFRef OpenedPDF(const std::string& path)
{
    Entry* e = Lookup(path);
    if (!e)
        return nullptr;
    if (!e->pdfTried) {
        e->pdfTried = true;
        if (PopplerDocument* doc = BytesOf(*e, path) ? OpenPDF(e->bytes) : nullptr)
            e->pdf = PDFRef(doc, [](PopplerDocument* d) { g_object_unref(d); });
        PDFRef out = e->pdf;
        Trim(path);
        return out;
    }
    return e->pdf;
}

bool RememberedRead(const std::string& path, int32 pdfPage1, int32 pdfCrop, bool transparentBackground,
                    const PlacedFileReader& read, PlacedFileInfo* out, std::string* why)
{
    const ReadKey key{pdfPage1, pdfCrop, transparentBackground};
    Entry* e = Lookup(path);
    if (!e)
        return read(out, why);   // not there: the reader says so
    Read answer;
    if (auto it = e->reads.find(key); it != e->reads.end()) {
        answer = it->second;
    } else {
        const Stamp stamp = e->stamp;
        answer.ok = read(&answer.info, &answer.why);
        // Only an answer about the file as it still is is kept.
        if (Entry* now = Lookup(path); now && now->stamp == stamp)
            now->reads[key] = answer;
    }
    if (answer.ok && out)
        *out = answer.info;
    if (!answer.ok && why)
        *why = answer.why;
    return answer.ok;
}

// The stamp of FileStamp (GraphicsModel.h) is the cache's.
bool FileStamp(const std::string& path, int64* size, int64* modTime)
{
    // Outside a job a link's file is looked at, never kept.
    Stamp stamp;
    if (TheCache().jobs > 0) {
        const Entry* e = Lookup(path);
        if (!e)
            return false;
        stamp = e->stamp;
    } else if (!StatFile(path, &stamp)) {
        return false;
    }
    if (size)
        *size = stamp.size;
    if (modTime)
        *modTime = stamp.modTime;
    return true;
}

// Only within a job: between jobs a provider may be switched on.
bool NoPlaceProviderFor(const std::string& path)
{
    const Entry* e = TheCache().jobs > 0 ? Lookup(path) : nullptr;
    return e && e->noPlaceProvider;
}

void RememberNoPlaceProvider(const std::string& path)
{
    if (Entry* e = TheCache().jobs > 0 ? Lookup(path) : nullptr)
        e->noPlaceProvider = true;
}

void NewPlacedFileRound()
{
    if (TheCache().jobs > 0)
        ++TheCache().round;
}

void ReleasePlacedFiles() { TheCache().entries.clear(); }

size_t CachedPlacedFileCount() { return TheCache().entries.size(); }

// A job's first round, and what follows it, take every stamp afresh.
PlacedFileJob::PlacedFileJob()
{
    if (TheCache().jobs++ == 0)
        ++TheCache().round;
}

PlacedFileJob::~PlacedFileJob()
{
    if (--TheCache().jobs == 0) {
        ReleasePlacedFiles();
        ++TheCache().round;
    }
}

}  // namespace host::gfx
