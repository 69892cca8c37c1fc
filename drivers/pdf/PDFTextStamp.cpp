// Text stamping from JSON (see PDFTextStamp.h).
#include "drivers/pdf/PDFTextStamp.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <span>

#include "common/JSONText.h"
#include "common/ModuleBus.h"
#include "platform/pdfkit/PDFKit.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/PMString.h"

namespace {

void ErrorAlert(const std::string& text) { CAlert::ErrorAlert(PMString::FromUTF8(text)); }

using Value = rapidjson::Value;

const Value* Member(const Value& object, const char* name)
{
    const auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

// The first of the words the text contains, in order, gives its value.
uint32 FirstMatch(const std::string& text, std::initializer_list<std::pair<const char*, uint32>> words)
{
    for (const auto& [word, value] : words)
        if (text.find(word) != std::string::npos)
            return value;
    return 0;
}

// Why the item cannot be drawn, or empty.
std::string CheckItem(const Value& item, int32 pageCount)
{
    if (!item.IsObject())
        return "is not an object";
    auto typed = [&](const char* name, bool (Value::*is)() const) {
        const Value* v = Member(item, name);
        return !v || (v->*is)();
    };
    if (!typed("page", &Value::IsInt))
        return "member 'page' is not an integer";
    if (const Value* page = Member(item, "page"); page && (page->GetInt() < 1 || page->GetInt() > pageCount))
        return "page " + std::to_string(page->GetInt()) + " is not a page of the file";
    if (!Member(item, "page") && pageCount < 1)
        return "page 1 is not a page of the file";
    for (const char* name : {"fName", "fStyle", "value", "type", "align"})
        if (!typed(name, &Value::IsString))
            return std::string("member '") + name + "' is not a string";
    if (!typed("fSize", &Value::IsNumber))
        return "member 'fSize' is not a number";
    static constexpr const char* kPos[] = {"x", "y"};
    static constexpr const char* kBox[] = {"left", "right", "top", "bottom"};
    struct Box {
        const char* name;
        std::span<const char* const> members;
    };
    for (const Box& box : {Box{"pos", kPos}, Box{"bBox", kBox}}) {
        const Value* b = Member(item, box.name);
        if (!b)
            continue;
        if (!b->IsObject())
            return std::string("member '") + box.name + "' is not an object";
        for (const char* m : box.members)
            if (const Value* v = Member(*b, m); v && !v->IsNumber())
                return std::string("member '") + box.name + "." + m + "' is not a number";
    }
    return "";
}

// The numbers of a box member when the member and all of them are there.
bool Numbers(const Value& item, const char* box, std::initializer_list<const char*> names, double* out)
{
    const Value* b = Member(item, box);
    if (!b)
        return false;
    size_t k = 0;
    for (const char* name : names) {
        const Value* v = Member(*b, name);
        if (!v)
            return false;
        out[k++] = v->GetDouble();
    }
    return true;
}

void DrawItem(PDFKit* kit, const Value& item)
{
    const Value* name = Member(item, "fName");
    const Value* size = Member(item, "fSize");
    if (name && size) {
        const Value* style = Member(item, "fStyle");
        pdfSetFont(kit, name->GetString(), style ? StampStyleFlags(style->GetString()) : 0, size->GetDouble());
    }
    const Value* value = Member(item, "value");
    const char* text = value ? value->GetString() : "NO TEXT VALUE SPECIFIED!";
    const Value* type = Member(item, "type");
    const std::string kind = type ? type->GetString() : "";
    if (kind == "ftext-single") {
        double b[4] = {72, 144, 72, 144};   // left, right, top, bottom
        Numbers(item, "bBox", {"left", "right", "top", "bottom"}, b);
        pdfSetTextRect(kit, b[0], b[2], b[1] - b[0], b[3] - b[2]);
        const Value* align = Member(item, "align");
        const std::string a = align ? align->GetString() : "";
        const PDFTextAlign alignment = a == "center"    ? kPDFAlignCenter
                                       : a == "right"   ? kPDFAlignRight
                                       : a == "justify" ? kPDFAlignJustify
                                                        : kPDFAlignLeft;
        pdfWriteFText(kit, alignment, text);
    } else if (kind == "text-single") {
        double p[2] = {72, 72};
        Numbers(item, "pos", {"x", "y"}, p);
        pdfWriteText(kit, p[0], p[1], text);
    }
}

}  // namespace

uint32 StampStyleFlags(const std::string& style)
{
    std::string s = style;
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    uint32 flags = 0;
    flags |= FirstMatch(s, {{"italic", 0x1}, {"oblique", 0x1}});
    flags |= FirstMatch(s, {{"doubledunderline", 0x20}, {"underline", 0x4}});
    flags |= FirstMatch(s, {{"strike", 0x8}});
    flags |= FirstMatch(s, {{"ultracondensed", 0x100}, {"extracondensed", 0x200}, {"semicondensed", 0x400},
                            {"condensed", 0x300}});
    flags |= FirstMatch(s, {{"normal", 0x500}});
    flags |= FirstMatch(s, {{"ultraexpanded", 0x900}, {"extraexpanded", 0x800}, {"semiexpanded", 0x600},
                            {"expanded", 0x700}});
    flags |= FirstMatch(s, {{"thin", 0x06400000}, {"narrow", 0x06400000}});
    flags |= FirstMatch(s, {{"extralight", 0x0C800000}, {"light", 0x12C00000}});
    flags |= FirstMatch(s, {{"regular", 0x19000000}, {"plain", 0x19000000}, {"book", 0x19000000}});
    flags |= FirstMatch(s, {{"medium", 0x1F400000}});
    flags |= FirstMatch(s, {{"demibold", 0x25800000}, {"semibold", 0x25800000}, {"extrabold", 0x32000000},
                            {"bold", 0x2BC00000}});
    flags |= FirstMatch(s, {{"ultrablack", 0x3E800000}, {"black", 0x38400000}});
    return flags;
}

int16 ZPXModifyPDFFile(const char* sourcePath, const char* jsonText, const char* destinationPath)
{
    if (!sourcePath || !jsonText)
        return -1;
    PDFKitInstance kit;
    if (!kit.get() || pdfCreateNewPDF(kit.get(), nullptr) != 1)
        return -1;
    if (pdfOpenImportFile(kit.get(), sourcePath) < 0) {
        ErrorAlert(std::string("Unable to modify the specified PDF file. Error opening the file ") + sourcePath);
        return -1;
    }
    pdfImportPDFFile(kit.get());
    pdfImportCatalogObjects(kit.get());
    pdfCloseImportFile(kit.get());

    rapidjson::Document json;
    if (!ParseJSONText(&json, jsonText, jsonText ? std::strlen(jsonText) : 0)) {
        ErrorAlert(std::string("ZPXModifyPDFFile: json parse error - ") + jsonText);
        return -1;
    }
    const Value* version = json.IsObject() ? Member(json, "version") : nullptr;
    const Value* items = json.IsObject() ? Member(json, "text") : nullptr;
    if (!version) {
        ErrorAlert("ZPXModifyPDFFile(): JSON object missing member 'version'.");
    } else if (version->IsInt() && version->GetInt() == 1) {
        if (!items) {
            ErrorAlert("ZPXModifyPDFFile(): JSON object missing member 'text'.");
        } else if (!items->IsArray()) {
            ErrorAlert("ZPXModifyPDFFile(): JSON member 'text' is not an array.");
            return -1;
        } else {
            const int32 pageCount = pdfGetPageCount(kit.get());
            for (rapidjson::SizeType k = 0; k < items->Size(); ++k)
                if (const std::string why = CheckItem((*items)[k], pageCount); !why.empty()) {
                    ErrorAlert("ZPXModifyPDFFile(): text item " + std::to_string(k + 1) + ": " + why + ".");
                    return -1;
                }
            int32 currentPage = 0;
            for (const Value& item : items->GetArray()) {
                const Value* p = Member(item, "page");
                const int32 page = p ? p->GetInt() : 1;
                if (page != currentPage) {
                    if (currentPage > 0)
                        pdfEndPage(kit.get());
                    pdfEditPage(kit.get(), page);
                    currentPage = page;
                }
                DrawItem(kit.get(), item);
            }
            if (currentPage > 0)
                pdfEndPage(kit.get());
        }
    }

    if (!pdfHaveOpenDoc(kit.get()))
        return 0;
    const char* out = destinationPath && *destinationPath ? destinationPath : sourcePath;
    if (pdfOpenOutputFile(kit.get(), out) != 1) {
        ErrorAlert("Unable to open destination file. Error creating the PDF output file.");
        return -1;
    }
    return pdfCloseFile(kit.get()) == 1 ? 0 : -1;
}

void HandleStampPDFMessage(ModuleMessage* message)
{
    int16 result = -1;
    if (message->params) {
        const char* source = message->params->ArgAs<const char>(0);
        const char* json = message->params->ArgAs<const char>(1);
        const char* destination = message->params->ArgAs<const char>(2);
        if (source && json && destination)
            result = ZPXModifyPDFFile(source, json, destination);
    }
    if (message->reply)
        static_cast<ModuleReply*>(message->reply)->SetResult(result);
}
