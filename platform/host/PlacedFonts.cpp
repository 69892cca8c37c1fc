// The fonts a placed graphic's file uses (IPlacedFontList): read from the
// file as it is when they are asked for, so a relinked or changed file answers
// its own fonts. PDF files through poppler (the document the placed-file
// cache has open), EPS files by their comments.
#include <poppler.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "PlacedFileCache.h"

#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IFontMgr.h"
#include "platform/sdk/ILinkData.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

void AddOnce(std::vector<PMString>& names, const std::string& name)
{
    if (name.empty())
        return;
    const PMString n = PMString::FromUTF8(name);
    if (std::find(names.begin(), names.end(), n) == names.end())
        names.push_back(n);
}

std::vector<PMString> PdfFonts(const std::string& path)
{
    std::vector<PMString> names;
    const host::gfx::PDFRef opened = host::gfx::OpenedPDF(path);
    PopplerDocument* doc = opened.get();
    if (!doc)
        return names;
    PopplerFontInfo* info = poppler_font_info_new(doc);
    PopplerFontsIter* iter = nullptr;
    const int pages = poppler_document_get_n_pages(doc);
    while (info && poppler_font_info_scan(info, pages, &iter)) {
        if (!iter)
            continue;
        do {
            // pdffonts' name: the full name with its subset tag.
            const char* full = poppler_fonts_iter_get_full_name(iter);
            AddOnce(names, full ? full : "");
        } while (poppler_fonts_iter_next(iter));
        poppler_fonts_iter_free(iter);
        iter = nullptr;
    }
    if (info)
        poppler_font_info_free(info);
    return names;
}

// "%%DocumentFonts: A B", "%%DocumentNeededResources: font A B" and their
// "%%+" continuation lines, in the header before "%%EndComments".
std::vector<PMString> EpsFonts(std::istream& in)
{
    std::vector<PMString> names;
    std::string line;
    enum { kNone, kFonts, kResources } continuing = kNone;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (line.rfind("%%EndComments", 0) == 0)
            break;
        std::string rest;
        if (line.rfind("%%DocumentFonts:", 0) == 0) {
            continuing = kFonts;
            rest = line.substr(16);
        } else if (line.rfind("%%DocumentNeededFonts:", 0) == 0) {
            continuing = kFonts;
            rest = line.substr(22);
        } else if (line.rfind("%%DocumentNeededResources:", 0) == 0) {
            continuing = kResources;
            rest = line.substr(26);
        } else if (line.rfind("%%+", 0) == 0 && continuing != kNone) {
            rest = line.substr(3);
        } else {
            if (line.rfind("%%", 0) == 0)
                continuing = kNone;
            continue;
        }
        std::istringstream words(rest);
        std::string word;
        bool fontWord = continuing == kFonts;
        while (words >> word) {
            if (continuing == kResources && !fontWord) {
                fontWord = word == "font";   // a resource list names its kind first
                continue;
            }
            if (word != "(atend)")
                AddOnce(names, word);
        }
    }
    return names;
}

class PlacedFontListImpl : public CPMUnknown<IPlacedFontList> {
public:
    explicit PlacedFontListImpl(IPMUnknown* boss) : CPMUnknown<IPlacedFontList>(boss) {}
    std::vector<PMString> GetUsedFontNames() const override
    {
        InterfacePtr<ILinkData> link(this, IID_ILINKDATA);
        const std::string path = link ? link->GetPath() : std::string();
        std::ifstream in(path, std::ios::binary);
        if (path.empty() || !in)
            return {};
        char head[4] = {};
        in.read(head, 4);
        if (std::string(head, 4) == "%PDF")
            return PdfFonts(path);
        in.seekg(0);
        // A DOS EPS binary header points at its PostScript section.
        if (uint8(head[0]) == 0xC5 && uint8(head[1]) == 0xD0) {
            unsigned char offset[4] = {};
            in.seekg(4);
            in.read(reinterpret_cast<char*>(offset), 4);
            in.seekg(std::streamoff(offset[0] | offset[1] << 8 | offset[2] << 16 | uint32(offset[3]) << 24));
        } else if (std::string(head, 2) != "%!") {
            return {};
        }
        return EpsFonts(in);
    }
};
CREATE_PMINTERFACE(PlacedFontListImpl, kPlacedFontListImpl);

}  // namespace

namespace host {
void DefinePlacedFontClasses()
{
    hostsdk::DefineClass({kPlacedGraphicItemBoss, kInvalidClass, {{IID_IPLACEDFONTLIST, kPlacedFontListImpl}}, true});
}
}  // namespace host
