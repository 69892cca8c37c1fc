// StampTextIntoPDF: draws the text items of a stamp JSON onto the pages of a
// PDF (a line at a position, or formatted text in a turned box) and saves the
// result over the source or to a destination.
//
// Every value's JSON kind is checked before it is read: a member of the
// wrong kind counts as absent (its default applies); a root that is not an
// object, or a "text" that is not an array, is refused as invalid JSON, and
// so is a stamp with an item for a page outside 1 to the page count (nothing
// is drawn or saved then), so that a stamp never adds pages or drops text.
#include <rapidjson/document.h>

#include <algorithm>
#include <cctype>

#include "common/JSONText.h"
#include "platform/pdfkit/PDFKit.h"
#include "platform/sdk/PMString.h"
#include "scripting/pdftools/PDFTools.h"

namespace {

using rapidjson::Value;

const Value* Member(const Value& object, const char* name)
{
    if (!object.IsObject())
        return nullptr;
    auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

const Value* Number(const Value& object, const char* name)
{
    const Value* v = Member(object, name);
    return v && v->IsNumber() ? v : nullptr;
}

bool Int(const Value& object, const char* name, int32* out)
{
    const Value* v = Member(object, name);
    if (!v || !v->IsInt())
        return false;
    *out = v->GetInt();
    return true;
}

bool Text(const Value& object, const char* name, std::string* out)
{
    const Value* v = Member(object, name);
    if (!v || !v->IsString())
        return false;
    out->assign(v->GetString(), v->GetStringLength());
    return true;
}

}  // namespace

uint32 StampStyleValue(const std::string& words)
{
    std::string text = words;
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    struct Word {
        const char* word;
        uint32 value;
    };
    static const std::vector<std::vector<Word>> rows = {
        {{"italic", 0x1}, {"oblique", 0x1}},
        {{"doubledunderline", 0x20}, {"underline", 0x4}},
        {{"strike", 0x8}},
        {{"ultracondensed", 0x100}, {"extracondensed", 0x200}, {"semicondensed", 0x400}, {"condensed", 0x300}},
        {{"normal", 0x500}},
        {{"ultraexpanded", 0x900}, {"extraexpanded", 0x800}, {"semiexpanded", 0x600}, {"expanded", 0x700}},
        {{"thin", 100u << 20}, {"narrow", 100u << 20}},
        {{"extralight", 200u << 20}, {"light", 300u << 20}},
        {{"regular", 400u << 20}, {"plain", 400u << 20}, {"book", 400u << 20}},
        {{"medium", 500u << 20}},
        {{"demibold", 600u << 20}, {"semibold", 600u << 20}, {"extrabold", 800u << 20}, {"bold", 700u << 20}},
        {{"ultrablack", 1000u << 20}, {"black", 900u << 20}},
    };
    uint32 style = 0;
    for (const std::vector<Word>& row : rows)
        for (const Word& w : row)
            if (text.find(w.word) != std::string::npos) {
                style |= w.value;
                break;
            }
    return style;
}

namespace {

void DrawStampItem(PDFKit* kit, const Value& item)
{
    std::string font;
    const Value* size = Number(item, "fSize");
    if (Text(item, "fName", &font) && size) {
        std::string words;
        const uint32 style = Text(item, "fStyle", &words) ? StampStyleValue(words) : 0;
        if (pdfSetFont(kit, font.c_str(), style, size->GetDouble()) <= 0)
            pdfSetFont(kit, "Helvetica", 400u << 20, size->GetDouble());
    }
    std::string value = "NO TEXT VALUE SPECIFIED!";
    Text(item, "value", &value);
    std::string type;
    Text(item, "type", &type);
    if (type == "ftext-single") {
        double left = 72, bottom = 72, right = 144, top = 144;
        if (const Value* box = Member(item, "bBox")) {
            const Value *l = Number(*box, "left"), *r = Number(*box, "right"), *t = Number(*box, "top"),
                        *b = Number(*box, "bottom");
            if (l && r && t && b) {
                left = l->GetDouble();
                right = r->GetDouble();
                top = t->GetDouble();
                bottom = b->GetDouble();
            }
        }
        const double W = right - left, H = top - bottom;
        int32 rotation = 0;
        Int(item, "rotation", &rotation);
        double ox = left, oy = top, w = W, h = H;
        if (rotation == 90) {
            ox = left, oy = bottom, w = H, h = W;
        } else if (rotation == 180 || rotation == -180) {
            ox = right, oy = bottom;
        } else if (rotation == 270 || rotation == -90) {
            ox = right, oy = top, w = H, h = W;
        }
        std::string align;
        Text(item, "align", &align);
        const PDFTextAlign a = align == "center"    ? kPDFAlignCenter
                               : align == "right"   ? kPDFAlignRight
                               : align == "justify" ? kPDFAlignJustify
                                                    : kPDFAlignLeft;
        pdfSaveGraphicState(kit);
        pdfRotateCoords(kit, double(rotation), ox, oy);
        // The kit's rectangle is two corners: this one hangs below its origin.
        pdfSetTextRect(kit, 0, 0, w, -h);
        pdfWriteFText(kit, a, value.c_str());
        pdfRestoreGraphicState(kit);
    } else if (type == "text-single") {
        double x = 72, y = 72;
        if (const Value* pos = Member(item, "pos")) {
            const Value *px = Number(*pos, "x"), *py = Number(*pos, "y");
            if (px && py) {
                x = px->GetDouble();
                y = py->GetDouble();
            }
        }
        pdfWriteText(kit, x, y, value.c_str());
    }
}

// Steps 4 to 6: the status of the drawing (0, -6635 or -6636), or -6634
// for a stamp that cannot be drawn.
int16 DrawStamp(PDFKit* kit, const rapidjson::Document& json, const PMString& title)
{
    if (!json.IsObject())
        return -6634;
    const Value* version = Member(json, "version");
    if (json.MemberCount() == 0 || !version)
        return -6635;
    if (!version->IsInt() || version->GetInt() != 1)
        return 0;
    const Value* text = Member(json, "text");
    if (!text)
        return -6636;
    if (!text->IsArray())
        return -6634;
    const int32 pages = pdfGetPageCount(kit);
    const rapidjson::SizeType count = text->Size();
    auto pageOf = [](const Value& item) {
        int32 page = 1;
        Int(item, "page", &page);
        return page;
    };
    // Pages count from 1: an item for no page of the file refuses the whole
    // stamp before anything is drawn, rather than answering success for text
    // that never appears.
    for (rapidjson::SizeType i = 0; i < count; ++i)
        if (const int32 page = pageOf((*text)[i]); page < 1 || page > pages)
            return -6634;
    int32 lastPage = -1, lastPercent = 0;
    for (rapidjson::SizeType i = 0; i < count; ++i) {
        const Value& item = (*text)[i];
        const int32 page = pageOf(item);
        if (page != lastPage) {
            if (lastPage > 0)
                pdfEndPage(kit);
            pdfEditPage(kit, page);
            lastPage = page;
        }
        DrawStampItem(kit, item);
        const int32 percent = int32(i * 100 / count);
        if (percent - lastPercent >= 10) {
            ReportPDFProgress(title, percent);
            lastPercent = percent;
        }
    }
    if (lastPage > 0)
        pdfEndPage(kit);
    ReportPDFProgress(title, 100);
    return 0;
}

}  // namespace

int16 StampTextIntoPDF(const std::string& source, const std::string& stampJSON, const std::string& destination,
                       const PMString& progressTitle, int32 ncmp)
{
    ReportPDFProgress(progressTitle, 0);
    OpenedPDF pdf = OpenPDFIntoNewDocument(source);
    int16 status = 0;
    if (!pdf.kit)
        status = -6631;
    else if (!pdf.opened)
        status = -6633;
    if (status == 0) {
        pdfCloseImportFile(pdf.kit);
        rapidjson::Document json;
        if (!ParseJSONText(&json, stampJSON.c_str(), stampJSON.size()))
            status = -6634;
        else
            status = DrawStamp(pdf.kit, json, progressTitle);
        if (status != -6634) {
            pdfSetGStateFlags(pdf.kit, 0x4000, 0);
            if (ncmp != 0)
                pdfSetGStateFlags(pdf.kit, 0x2200, 0);
            pdfSetDocInfo(pdf.kit, kPDFInfoProducer, kPDFProducer);
            const int16 saved = SavePDFViaTempFile(pdf.kit, destination, pdf.sourcePath, -6637, -6638);
            if (saved != 0)
                status = saved;
        }
    }
    ReportPDFProgress(progressTitle, -1);
    ReleaseKit(pdf.kit);
    return status;
}
