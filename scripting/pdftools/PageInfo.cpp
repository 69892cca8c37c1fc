// ReadPDFPageInfo: the art, trim, bleed, crop and media boxes of one page or
// of every page of a PDF as compact JSON, each box turned into the page's
// displayed orientation.
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>

#include "platform/mac/MacMemory.h"
#include "platform/pdfkit/PDFKit.h"
#include "scripting/pdftools/PDFTools.h"

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

int16 WritePageBoxJSON(PDFKit* kit, int32 page, const char* member, PDFPageBox box, Writer& w)
{
    PDFRect media, r;
    if (!pdfGetInBBox(kit, page, kPDFMediaBox, &media))
        return -6464;
    const double W = media.right - media.left, H = media.top - media.bottom;
    if (!pdfGetInBBox(kit, page, box, &r))
        return 0;
    PDFRect t = r;
    switch (pdfGetInOrientation(kit, page)) {
    case 90:
    case -270:
        t = PDFRect{r.bottom, W - r.right, r.top, W - r.left};
        break;
    case 180:
    case -180:
        t = PDFRect{W - r.right, H - r.top, W - r.left, H - r.bottom};
        break;
    case 270:
    case -90:
        t = PDFRect{H - r.top, r.left, H - r.bottom, r.right};
        break;
    default:
        break;
    }
    w.Key(member);
    w.StartObject();
    w.Key("left");
    w.Double(t.left);
    w.Key("right");
    w.Double(t.right);
    w.Key("bottom");
    w.Double(t.bottom);
    w.Key("top");
    w.Double(t.top);
    w.EndObject();
    return 0;
}

void WritePageInfoJSON(PDFKit* kit, int32 page, Writer& w)
{
    w.StartObject();
    w.Key("page");
    w.Int(page);
    WritePageBoxJSON(kit, page, "artBox", kPDFArtBox, w);
    WritePageBoxJSON(kit, page, "trimBox", kPDFTrimBox, w);
    WritePageBoxJSON(kit, page, "bleedBox", kPDFBleedBox, w);
    WritePageBoxJSON(kit, page, "cropBox", kPDFCropBox, w);
    WritePageBoxJSON(kit, page, "mediaBox", kPDFMediaBox, w);
    w.EndObject();
}

// 0, or -6466 when the block cannot be had.
int16 BuildPDFPageInfoJSON(PDFKit* kit, int32 page, Ptr* out, int32* outLength)
{
    rapidjson::StringBuffer text;
    Writer w(text);
    const int32 count = pdfGetImportPageCount(kit);
    w.StartObject();
    w.Key("version");
    w.Int(1);
    w.Key("pageCount");
    w.Int(count);
    w.Key("pageInfo");
    w.StartArray();
    if (page == 0)
        for (int32 p = 1; p <= count; ++p)
            WritePageInfoJSON(kit, p, w);
    else
        WritePageInfoJSON(kit, page, w);
    w.EndArray();
    w.EndObject();
    const size_t n = text.GetSize();
    *out = NewPtr(Size(n));
    *outLength = int32(n);
    if (!*out)
        return -6466;
    memcpy(*out, text.GetString(), n);
    return 0;
}

}  // namespace

int16 ReadPDFPageInfo(const std::string& path, int32 page, Ptr* out, int32* outLength)
{
    if (out)
        *out = nullptr;
    OpenedPDF pdf = OpenPDFIntoNewDocument(path);
    if (!pdf.kit)
        return -6459;
    PDFKit* kit = pdf.kit;
    if (!pdf.opened) {
        ReleaseKit(kit);
        return -6461;
    }
    Ptr block = nullptr;
    int32 length = 0;
    int16 status = BuildPDFPageInfoJSON(kit, page, &block, &length);
    if (status == 0 && pdfHaveOpenDoc(kit)) {
        pdfCloseImportFile(kit);
        if (!pdfCloseDocument(kit)) {
            DisposePtr(block);
            block = nullptr;
            status = -6463;
        }
    }
    if (status == 0) {
        if (out)
            *out = block;
        else
            DisposePtr(block);
        if (outLength)
            *outLength = length;
    }
    ReleaseKit(kit);
    return status;
}
