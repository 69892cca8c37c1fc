// Reading an imposition template: the embedded "ZPXIMPOSITION" file of a
// template PDF, parsed as JSON, checked member by member in a fixed order
// (the first failing check's code is the status) and built into the
// ImpositionModel (see ImpositionModel.h).
#include <cmath>
#include <cstring>

#include "common/JSONText.h"
#include "scripting/pdftools/ImpositionModel.h"
#include "scripting/pdftools/PDFTools.h"

namespace {

using rapidjson::Value;

// Int accepts only whole numbers that fit 32 bits, so 3.0 or 5000000000 counts as missing where
// Int is asked for. Number accepts either form.
enum class Kind { String, Int, Number, Array };

// Returns null for a value that is not an object, because FindMember may only be called on
// objects. An array element such as a bare number thus fails its first check instead of stopping
// the program. A member set to JSON null is still found.
const Value* Member(const Value& object, const char* name)
{
    if (!object.IsObject())
        return nullptr;
    auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

// Present with its kind; a value of another kind counts as missing.
const Value* Typed(const Value& object, const char* name, Kind kind)
{
    const Value* v = Member(object, name);
    if (!v)
        return nullptr;
    switch (kind) {
    case Kind::String:
        return v->IsString() ? v : nullptr;
    case Kind::Int:
        return v->IsInt() ? v : nullptr;
    case Kind::Number:
        return v->IsNumber() ? v : nullptr;
    case Kind::Array:
        return v->IsArray() ? v : nullptr;
    }
    return nullptr;
}

// One row of a check list: the member, the kind it must have and the status reported when it
// fails.
struct Required {
    const char* name;
    Kind kind;
    int16 code;
};

// Tests the rows in the order given, so moving a row changes which status a template with several
// faults gets.
int16 Check(const Value& object, std::initializer_list<Required> members)
{
    for (const Required& r : members)
        if (!Typed(object, r.name, r.kind))
            return r.code;
    return 0;
}

// Text up to its first zero character.
std::string Text(const Value& object, const char* name, const char* absent = "")
{
    const Value* v = Typed(object, name, Kind::String);
    return v ? std::string(v->GetString(), strnlen(v->GetString(), v->GetStringLength())) : absent;
}

// The fallback also covers a value of the wrong kind. After validation this matters only for
// optional members, since the required ones are known to be there.
int32_t Int(const Value& object, const char* name, int32_t absent = 0)
{
    const Value* v = Typed(object, name, Kind::Int);
    return v ? v->GetInt() : absent;
}

// A whole number in the JSON is accepted too and converted to double.
double Number(const Value& object, const char* name, double absent = 0)
{
    const Value* v = Typed(object, name, Kind::Number);
    return v ? v->GetDouble() : absent;
}

// The lengths must match first, since strncasecmp over a.size() characters alone would accept a
// prefix: "le" or an empty string would equal "left".
bool CaseEqual(const std::string& a, const char* b)
{
    return a.size() == strlen(b) && strncasecmp(a.c_str(), b, a.size()) == 0;
}

}  // namespace

// Maps the box numbers 0 to 4 used in TemplateBox to the kit's own constants. Number 4, and any
// number outside the range, means the media box.
PDFPageBox KitBox(int32_t kind)
{
    switch (kind) {
    case 0:
        return kPDFArtBox;
    case 1:
        return kPDFBleedBox;
    case 2:
        return kPDFCropBox;
    case 3:
        return kPDFTrimBox;
    default:
        return kPDFMediaBox;
    }
}

// A length of zero or less is passed on as empty text, so a negative one cannot turn into a huge
// size_t.
int16 ParseImpositionTemplate(const char* text, int32_t length, rapidjson::Document* out)
{
    return ParseJSONText(out, text, length > 0 ? size_t(length) : 0) ? 0 : -6441;
}

// BuildImpositionModel and the lookups by name below depend on these checks: json["Pages"] and the
// like require the member to exist. A root that is not an object fails with the first code, -6600.
int16 ValidateImpositionTemplate(const rapidjson::Document& json)
{
    if (int16 rc = Check(json, {{"JSONID", Kind::String, -6600},
                                {"Version", Kind::Int, -6621},
                                {"TimeStamp", Kind::String, -6622},
                                {"PDFPreset", Kind::String, -6627},
                                {"Description", Kind::String, -6617},
                                {"PageCount", Kind::Int, -6601},
                                {"ImposeType", Kind::Int, -6623},
                                {"Duplex", Kind::Int, -6602},
                                {"Reverse", Kind::Int, -6624},
                                {"Sequencing", Kind::Int, -6625},
                                {"Pad", Kind::Int, -6626},
                                {"Rows", Kind::Int, -6603},
                                {"Columns", Kind::Int, -6604},
                                {"Pages", Kind::Array, -6605}}))
        return rc;
    const Value& pages = json["Pages"];
    // Tested before the count, so an empty array with PageCount 0 gives -6606 and not a match.
    if (pages.Empty())
        return -6606;
    // The count is signed and the array size unsigned; comparing in 64 bits keeps a PageCount of
    // -1 from matching a large size.
    if (int64_t(pages.Size()) != json["PageCount"].GetInt())
        return -6619;
    for (const Value& page : pages.GetArray()) {
        if (int16 rc = Check(page, {{"PageName", Kind::String, -6618},
                                    {"PageWidth", Kind::Number, -6607},
                                    {"PageHeight", Kind::Number, -6608},
                                    {"ImpositionFrameCount", Kind::Int, -6609},
                                    {"ImpositionFrames", Kind::Array, -6610}}))
            return rc;
        // An empty frame array with a count of 0 passes here. If no page has a frame, SlotCount
        // later returns 0.
        const Value& frames = page["ImpositionFrames"];
        if (int64_t(frames.Size()) != page["ImpositionFrameCount"].GetInt())
            return -6620;
        // The preview texts and the bleed values are not checked; BuildImpositionModel gives them
        // defaults when they are absent or of another kind.
        for (const Value& frame : frames.GetArray())
            if (int16 rc = Check(frame, {{"sequence", Kind::Int, -6611},
                                         {"top", Kind::Number, -6612},
                                         {"left", Kind::Number, -6613},
                                         {"bottom", Kind::Number, -6614},
                                         {"right", Kind::Number, -6615},
                                         {"rotation", Kind::Int, -6616}}))
                return rc;
        // Slugs are optional, but one of the two members requires the other: a count without its
        // array gives -6640, and an array without its count gives -6639.
        if (!Member(page, "SlugFrameCount") && !Member(page, "SlugFrames"))
            continue;
        if (int16 rc = Check(page, {{"SlugFrameCount", Kind::Int, -6639}, {"SlugFrames", Kind::Array, -6640}}))
            return rc;
        const Value& slugs = page["SlugFrames"];
        // Shares its status with the frame count mismatch above, so -6620 alone does not tell
        // which of the two counts is wrong.
        if (int64_t(slugs.Size()) != page["SlugFrameCount"].GetInt())
            return -6620;
        // Font, ptSize, alignment and color may be missing; they get their defaults when the model
        // is built.
        for (const Value& slug : slugs.GetArray())
            if (int16 rc = Check(slug, {{"slugName", Kind::String, -6641},
                                        {"slugContent", Kind::String, -6642},
                                        {"top", Kind::Number, -6643},
                                        {"left", Kind::Number, -6644},
                                        {"bottom", Kind::Number, -6645},
                                        {"right", Kind::Number, -6646},
                                        {"rotation", Kind::Int, -6647},
                                        {"xpos", Kind::Number, -6648},
                                        {"ypos", Kind::Number, -6649},
                                        {"bboxTop", Kind::Number, -6650},
                                        {"bboxLeft", Kind::Number, -6651},
                                        {"bboxBottom", Kind::Number, -6652},
                                        {"bboxRight", Kind::Number, -6653}}))
                return rc;
    }
    return 0;
}

// Needs JSON that ValidateImpositionTemplate has accepted. The model is built in a local and moved
// out at the end, so a failure leaves *model as it was. With a null kit only the JSON is read and
// pageBoxes stays empty.
int16 BuildImpositionModel(PDFKit* kit, const rapidjson::Document& json, ImpositionModel* model)
{
    ImpositionModel m;
    m.jsonID = Text(json, "JSONID");
    m.pdfPreset = Text(json, "PDFPreset");
    m.timeStamp = Text(json, "TimeStamp");
    m.version = Int(json, "Version");
    m.description = Text(json, "Description");
    m.pageCount = Int(json, "PageCount");
    m.imposeType = Int(json, "ImposeType");
    m.duplex = Int(json, "Duplex");
    m.rows = Int(json, "Rows");
    m.columns = Int(json, "Columns");
    m.reverse = Int(json, "Reverse");
    m.sequencing = Int(json, "Sequencing");
    m.pad = Int(json, "Pad");
    for (const Value& p : json["Pages"].GetArray()) {
        ImpositionPage page;
        page.pageName = Text(p, "PageName");
        page.pageWidth = Number(p, "PageWidth");
        page.pageHeight = Number(p, "PageHeight");
        page.frameCount = Int(p, "ImpositionFrameCount");
        for (const Value& f : p["ImpositionFrames"].GetArray()) {
            ImpositionFrame frame;
            frame.previewName = Text(f, "previewName");
            frame.previewContent = Text(f, "previewContent");
            frame.sequence = Int(f, "sequence");
            frame.top = Number(f, "top");
            frame.left = Number(f, "left");
            frame.bottom = Number(f, "bottom");
            frame.right = Number(f, "right");
            frame.rotation = Int(f, "rotation");
            frame.bleedAmount = Number(f, "bleedAmount");
            // The four bleed edges are read only for a frame with a bleed amount; with an amount
            // of 0, edges present in the JSON are ignored.
            if (frame.bleedAmount != 0 || std::isnan(frame.bleedAmount)) {
                frame.bleedTop = Number(f, "bleedTop");
                frame.bleedLeft = Number(f, "bleedLeft");
                frame.bleedBottom = Number(f, "bleedBottom");
                frame.bleedRight = Number(f, "bleedRight");
            }
            // Keeps the frames sorted by sequence. Equal sequences stay in template order because
            // <= steps past them: 3, 1, 3 is stored as 1, 3, 3 with the first 3 still ahead of the
            // second.
            uint32_t at = 0;
            while (at < page.frames.Count() && page.frames[at].sequence <= frame.sequence)
                ++at;
            page.frames.Insert(at, frame);
        }
        // Testing the count is enough, since validation has made sure the SlugFrames array comes
        // with it.
        if (Member(p, "SlugFrameCount")) {
            page.slugCount = Int(p, "SlugFrameCount");
            for (const Value& s : p["SlugFrames"].GetArray()) {
                SlugFrame slug;
                slug.slugName = Text(s, "slugName");
                slug.slugContent = Text(s, "slugContent");
                slug.top = Number(s, "top");
                slug.left = Number(s, "left");
                slug.bottom = Number(s, "bottom");
                slug.right = Number(s, "right");
                slug.rotation = Int(s, "rotation");
                slug.xpos = Number(s, "xpos");
                slug.ypos = Number(s, "ypos");
                slug.bboxTop = Number(s, "bboxTop");
                slug.bboxLeft = Number(s, "bboxLeft");
                slug.bboxBottom = Number(s, "bboxBottom");
                slug.bboxRight = Number(s, "bboxRight");
                slug.font = Text(s, "font", "Helvetica");
                slug.ptSize = Number(s, "ptSize", 12);
                // A missing or unknown alignment ends as 0, the same as left.
                const std::string align = Text(s, "alignment");
                slug.alignment = CaseEqual(align, "left")      ? 0
                                 : CaseEqual(align, "center")  ? 1
                                 : CaseEqual(align, "right")   ? 2
                                 : CaseEqual(align, "justify") ? 3
                                                               : 0;
                slug.color = Text(s, "color", "Black");
                page.slugs.Append(slug);
            }
        }
        m.pages.Append(std::move(page));
    }
    // The kit numbers pages from 1, so page p ends up at pageBoxes index p - 1, in step with
    // m.pages because validation made PageCount equal to the array size. The template PDF must
    // still be open for import here.
    if (kit) {
        for (int32_t p = 1; p <= m.pageCount; ++p) {
            const int32_t handle = pdfImportPageAsTemplate(kit, p);
            if (handle < 0)
                return -6452;
            // The boxes are queried between opening and ending the template, so the loop over the
            // kinds has to stay inside this pair.
            if (!pdfEditTemplate(kit, handle))
                return -6453;
            TemplatePageBoxes boxes;
            // Only boxes the kit reports are stored. The list can be shorter than five, so look a
            // box up by its stored kind and not by its index.
            for (int32_t kind = 0; kind <= 4; ++kind) {
                PDFRect r;
                if (pdfGetBBox(kit, KitBox(kind), &r))
                    boxes.boxes.Append(TemplateBox{kind, r});
            }
            pdfEndTemplate(kit);
            m.pageBoxes.Append(std::move(boxes));
        }
    }
    *model = std::move(m);
    return 0;
}

// The route for template text already at hand: the same parse, check and build steps as
// ReadTemplate, with no PDF and so no page boxes.
int16 ModelFromTemplateText(const std::string& text, ImpositionModel* model)
{
    rapidjson::Document json;
    int16 rc = ParseImpositionTemplate(text.data(), int32_t(text.size()), &json);
    if (rc == 0)
        rc = ValidateImpositionTemplate(json);
    if (rc == 0)
        rc = BuildImpositionModel(nullptr, json, model);
    return rc;
}

int16 OpenPDFForImport(PDFKit* kit, const std::string& path)
{
    return OpenPDFImportFile(kit, path) ? 0 : -6490;
}

// Goes as far as its arguments ask: a null path only makes the kit, mode 0 also opens the file,
// mode 1 imports the catalog objects, and other modes import the whole PDF. A kit made here stays
// in *kit even when a later step fails, so the caller has to release it. The import file is left
// open on success.
int16 ImportPDFFile(PDFKit** kit, const std::string* path, int32_t mode, uint32_t flags, uint32_t flags2)
{
    // Only a new kit gets a document and its page coordinates set; one passed in keeps its own
    // settings.
    if (!*kit) {
        *kit = pdfNewPDF();
        if (!*kit)
            return -6470;
        pdfCreateNewPDF(*kit, nullptr);
        pdfSetPageCoords(*kit, 1);
    }
    if (!path)
        return 0;
    // The code from OpenPDFForImport is replaced by -6472, which ReadTemplate looks for.
    if (OpenPDFForImport(*kit, *path) != 0)
        return -6472;
    if (mode == 0)
        return 0;
    // Both sets of flags must be in place before the import calls below, which work under them.
    pdfSetImportFlags(*kit, flags);
    pdfSetImportFlags2(*kit, flags2);
    // The two calls signal failure differently: the catalog import by 0, the whole import by a
    // negative number. The tests cannot be swapped.
    if (mode == 1)
        return pdfImportCatalogObjects(*kit) == 0 ? -6473 : 0;
    return pdfImportPDFFile(*kit) < 0 ? -6474 : 0;
}

namespace {

// Shared by both readers. For an update the whole PDF is imported and no page boxes are read;
// otherwise only the catalog objects come in, and BuildImpositionModel imports each page as a
// template to read its boxes.
int16 ReadTemplate(const std::string& path, PDFKit** kit, ImpositionModel* model, bool forUpdate)
{
    int16 rc = ImportPDFFile(kit, &path, forUpdate ? 2 : 1, forUpdate ? 0x8FFFFFFE : 0x0FFFFFFE, 4);
    // Only the failure to open gets a status of its own for each use; other codes from
    // ImportPDFFile pass through unchanged.
    if (rc == -6472)
        rc = forUpdate ? -6630 : -6432;
    if (rc == 0) {
        // The document's copy of the template's attachments (catalog or whole import).
        const int32_t index = pdfFindEmbeddedFile(*kit, kImpositionFileName);
        std::string text;
        if (index < 0)
            rc = -6413;
        else if (!pdfGetEmbeddedFileData(*kit, index, &text))
            rc = -6414;
        if (rc == 0) {
            // Each step runs only if the one before it succeeded, so the first failure's code is
            // returned and the model is left alone.
            rapidjson::Document json;
            rc = ParseImpositionTemplate(text.data(), int32_t(text.size()), &json);
            if (rc == 0)
                rc = ValidateImpositionTemplate(json);
            if (rc == 0)
                rc = BuildImpositionModel(forUpdate ? nullptr : *kit, json, model);
        }
    }
    // Comes last because building the model may still import pages from the open file. It runs
    // after failures too; *kit is null only when no kit could be made. The kit itself is not
    // deleted here and stays with the caller.
    if (*kit)
        pdfCloseImportFile(*kit);
    return rc;
}

}  // namespace

// For imposing: *kit may be null on entry and is then created, and the model comes back with the
// page boxes.
int16 ReadImpositionTemplate(const std::string& path, PDFKit** kit, ImpositionModel* model)
{
    return ReadTemplate(path, kit, model, false);
}

// For changing a template: the kit ends up holding the whole imported PDF, and pageBoxes stays
// empty.
int16 ReadTemplateForUpdate(const std::string& path, PDFKit** kit, ImpositionModel* model)
{
    return ReadTemplate(path, kit, model, true);
}
