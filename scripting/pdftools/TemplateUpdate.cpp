// UpdateImpositionTemplate: creates or removes the form text fields that mark
// a template PDF's frames (one per imposition frame with a preview name, one
// per slug frame with a slug name), then saves the template over itself or
// to a destination through a temporary file.
//
// A field is made only after every field of its name is gone, so running an
// update twice leaves each name once.
#include "platform/pdfkit/PDFKit.h"
#include "scripting/pdftools/ImpositionModel.h"
#include "scripting/pdftools/PDFTools.h"

namespace {

struct FieldBox {
    double x, y, width, height;
};

FieldBox FieldRectangle(double top, double left, double bottom, double right, int32_t rotation)
{
    const double W = right - left, H = bottom - top;
    if (rotation == 90)
        return {left, bottom, H, W};
    if (rotation == 270 || rotation == -90)
        return {right, top, H, W};
    if (rotation == 180 || rotation == -180)
        return {right, bottom, W, H};
    return {left, top, W, H};
}

void DeleteFieldsNamed(PDFKit* kit, const std::string& name)
{
    for (int32_t field = pdfFindField(kit, name.c_str()); field >= 0; field = pdfFindField(kit, name.c_str()))
        if (!pdfDeleteField(kit, field))
            break;
}

void WriteImpositionFrameField(PDFKit* kit, const ImpositionPage& page, int32_t on)
{
    for (const ImpositionFrame& f : page.frames) {
        if (f.previewName.empty())
            continue;
        DeleteFieldsNamed(kit, f.previewName);
        if (!on)
            continue;
        pdfSetFont(kit, "Helvetica", 0x19000000, 1.0);
        pdfSetLineWidth(kit, 2.0);
        pdfSetFieldBorderColor(kit, 0xFF);
        const FieldBox b = FieldRectangle(f.top, f.left, f.bottom, f.right, f.rotation);
        const int32_t field = pdfCreateTextField(kit, f.previewName.c_str(), -1, 0, 0, b.x, b.y, b.width, b.height);
        if (field < 0)
            continue;
        pdfSetFieldOrientation(kit, field, f.rotation);
        pdfSetTextFieldValue(kit, field, f.previewContent.c_str(), nullptr, kPDFAlignCenter);
        pdfSetFieldFlags(kit, field, 1, 1);
    }
}

void WriteSlugFrameField(PDFKit* kit, const ImpositionPage& page, int32_t on)
{
    for (const SlugFrame& s : page.slugs) {
        if (s.slugName.empty())
            continue;
        DeleteFieldsNamed(kit, s.slugName);
        if (!on)
            continue;
        if (pdfSetFont(kit, s.font.c_str(), 0x19000000, s.ptSize) <= 0)
            pdfSetFont(kit, "Helvetica", 0x19000000, s.ptSize);
        const FieldBox b = FieldRectangle(s.top, s.left, s.bottom, s.right, s.rotation);
        const int32_t field = pdfCreateTextField(kit, s.slugName.c_str(), -1, 1, 0, b.x, b.y, b.width, b.height);
        if (field < 0)
            continue;
        pdfSetFieldOrientation(kit, field, s.rotation);
        pdfSetTextFieldValue(kit, field, s.slugContent.c_str(), nullptr, kPDFAlignCenter);
        pdfSetFieldBorderWidth(kit, field, 0.0);
        pdfSetFieldTextAlign(kit, field, PDFTextAlign(s.alignment));
        pdfSetFieldBackColor(kit, 0xFFFFFFF1);
        pdfSetFieldFlags(kit, field, 0x1001, 1);
    }
}

int16 UpdateTemplateFields(const std::string& path, int32_t frames, int32_t slugs, PDFKit** kit)
{
    ImpositionModel model;
    const int16 rc = ReadTemplateForUpdate(path, kit, &model);
    if (rc != 0)
        return rc;
    for (uint32_t i = 0; i < model.pages.Count(); ++i) {
        pdfEditPage(*kit, int32_t(i) + 1);
        WriteImpositionFrameField(*kit, model.pages[i], frames);
        pdfEndPage(*kit);
    }
    for (uint32_t i = 0; i < model.pages.Count(); ++i) {
        pdfEditPage(*kit, int32_t(i) + 1);
        WriteSlugFrameField(*kit, model.pages[i], slugs);
        pdfEndPage(*kit);
    }
    return 0;
}

}  // namespace

int16 UpdateImpositionTemplate(const std::string& templatePath, int32_t frameSwitch, int32_t slugSwitch,
                               const std::string& destination)
{
    std::string normal;
    if (!NormalisePDFPath(templatePath, &normal) || normal.empty())
        return -6630;
    PDFKit* kit = nullptr;
    int16 rc = UpdateTemplateFields(templatePath, frameSwitch, slugSwitch, &kit);
    if (rc == 0) {
        pdfSetDocInfo(kit, kPDFInfoProducer, kPDFProducer);
        rc = SavePDFViaTempFile(kit, destination, normal, -6628, -6629);
    }
    if (kit) {
        pdfCloseImportFile(kit);
        ReleaseKit(kit);
    }
    return rc;
}
