// The steps every PDF tool shares: the path round trip, opening a PDF into a
// new in-memory document, saving through a temporary file, the producer
// rewrite of the XMP metadata, and the silent progress hook.
#include <cstring>
#include <vector>

#include "common/FileLayer.h"
#include "platform/pdfkit/PDFKit.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/PMString.h"
#include "scripting/pdftools/PDFTools.h"

namespace {

std::vector<int32>& ProgressJournal()
{
    static std::vector<int32> journal;
    return journal;
}

}  // namespace

// For tests: the percentages reported since the last call, oldest first.
extern "C" __attribute__((visibility("default"))) int32 ZPXPDFProgressJournal(int32* out, int32 capacity)
{
    std::vector<int32>& journal = ProgressJournal();
    const int32 n = int32(journal.size());
    for (int32 i = 0; out && i < n && i < capacity; ++i)
        out[i] = journal[size_t(i)];
    journal.clear();
    return n;
}

void ReportPDFProgress(const PMString& title, int32 percent)
{
    // The title is translated and cut to a Pascal string as a progress bar
    // would show it; a server shows none.
    PMString shown = title;
    shown.Translate();
    Str255 pascal = {0};
    shown.GetPString(pascal, sizeof pascal);
    ProgressJournal().push_back(percent);
}

void ReportPDFProgressKey(const char* key, int32 percent)
{
    PMString title(key ? key : "");
    title.SetTranslatable(true);
    ReportPDFProgress(title, percent);
}

bool NormalisePDFPath(const std::string& path, std::string* out)
{
    PMString text;
    text.SetUTF8String(path);
    const IDFile file = FileUtils::PMStringToIDFile(text);
    *out = FileUtils::IDFileToPMString(file, 1).GetUTF8String();
    if (out->size() >= size_t(kPDFPathTextSize) || path.size() >= size_t(kPDFPathTextSize)) {
        out->clear();
        return false;
    }
    return true;
}

void ReleaseKit(PDFKit* kit)
{
    if (kit)
        pdfDeletePDF(kit);
}

bool OpenPDFImportFile(PDFKit* kit, const std::string& path, std::string* normalised)
{
    std::string own;
    std::string& normal = normalised ? *normalised : own;
    if (!NormalisePDFPath(path, &normal) || normal.empty())
        return false;
    // Only a regular file: the kit would wait for good on a FIFO's writer
    // and read a device such as /dev/zero without end.
    if (!FileUtils::CanOpen(IDFile(normal), 1))
        return false;
    return pdfOpenImportFile(kit, normal.c_str()) >= 0;
}

OpenedPDF OpenPDFIntoNewDocument(const std::string& path)
{
    OpenedPDF r;
    r.kit = pdfNewPDF();
    if (!r.kit)
        return r;
    pdfCreateNewPDF(r.kit, nullptr);
    pdfSetImportFlags(r.kit, 0x8FFFFFFE);
    pdfSetImportFlags2(r.kit, 4);
    if (!OpenPDFImportFile(r.kit, path, &r.sourcePath))
        return r;
    r.opened = true;
    pdfImportPDFFile(r.kit);
    return r;
}

int16 SavePDFViaTempFile(PDFKit* kit, const std::string& destination, const std::string& sourcePath,
                         int16 cannotOpen, int16 cannotFinish)
{
    if (!pdfHaveOpenDoc(kit))
        return 0;
    std::string final;
    if (destination.empty())
        final = sourcePath;
    else if (!NormalisePDFPath(destination, &final))
        return cannotOpen;
    const std::string temporary = final + ".tmp";
    if (final.empty() || temporary.size() >= size_t(kPathBufferSize))
        return cannotOpen;
    int16 err = 0;
    FileDelete(temporary.c_str(), &err, 0);
    if (!pdfOpenOutputFile(kit, temporary.c_str()))
        return cannotOpen;
    RewriteProducerMetadata(kit);
    if (!pdfCloseFile(kit)) {
        FileDelete(temporary.c_str(), &err, 0);
        return cannotFinish;
    }
    // One rename replaces the final file; until it succeeds the old one stands.
    int16 renamed = 0;
    if (FileRename(temporary.c_str(), final.c_str(), &renamed, 0) != 0 || renamed != 0) {
        FileDelete(temporary.c_str(), &err, 0);
        return cannotFinish;
    }
    return 0;
}

namespace {

// The value ranges of one XMP property: element content <name>...</name>
// and attribute form name="...".
void PropertyValues(const std::string& xmp, const std::string& name, std::vector<std::pair<size_t, size_t>>* out)
{
    const std::string open = "<" + name + ">", close = "</" + name + ">";
    for (size_t at = xmp.find(open); at != std::string::npos; at = xmp.find(open, at + 1)) {
        const size_t begin = at + open.size(), end = xmp.find(close, begin);
        if (end != std::string::npos)
            out->emplace_back(begin, end);
    }
    for (const char quote : {'"', '\''}) {
        const std::string attribute = name + "=" + quote;
        for (size_t at = xmp.find(attribute); at != std::string::npos; at = xmp.find(attribute, at + 1)) {
            const size_t begin = at + attribute.size(), end = xmp.find(quote, begin);
            if (end != std::string::npos)
                out->emplace_back(begin, end);
        }
    }
}

}  // namespace

void RewriteProducerText(std::string* xmp)
{
    const std::string name = pdfGetKitName(), shortName = pdfGetKitShortName();
    const std::string full = name + " " + pdfGetKitVersion();
    const std::pair<std::string, std::string> replacements[] = {
        {full, "TARNELL PDFDIZERIR"}, {name, "TARNELL"}, {shortName, "TRNL"}};
    std::vector<std::pair<size_t, size_t>> values;
    PropertyValues(*xmp, "pdf:Producer", &values);
    PropertyValues(*xmp, "xmp:CreatorTool", &values);
    for (const auto& [begin, end] : values) {
        const std::string value = xmp->substr(begin, end - begin);
        for (const auto& [from, to] : replacements) {
            const size_t at = value.find(from);
            if (at == std::string::npos)
                continue;
            // Exactly the bytes matched are written, so the packet keeps its length.
            std::string text = to;
            text.resize(from.size(), ' ');
            xmp->replace(begin + at, from.size(), text);
            break;
        }
    }
}

void RewriteProducerMetadata(PDFKit* kit)
{
    std::string xmp;
    if (!pdfGetMetadata(kit, &xmp) || xmp.empty())
        return;
    const std::string before = xmp;
    RewriteProducerText(&xmp);
    if (xmp != before)
        pdfSetMetadata(kit, xmp.data(), int32(xmp.size()));
}
