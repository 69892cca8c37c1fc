// The imposition template in memory (ImpositionModel), the state of one
// imposition run (ImpositionRun), and the growable array both use.
//
// A template PDF carries its template as the embedded file "ZPXIMPOSITION"
// (ImpositionTemplateJSON). ReadImpositionTemplate finds, parses and checks
// it and builds the model; the imposition (Imposition.cpp) and the template
// update (TemplateUpdate.cpp) read the model and never change it, except
// for the overlay template handles the imposition fills in.
//
// Invariants of a built model: every page's imposition frames are in
// ascending order of their sequence (equal sequences keep template order);
// every value was of the JSON kind its member asks for (a member of another
// kind counts as missing); nothing points into the parsed JSON.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/pdfkit/PDFKit.h"
#include "platform/sdk/K2Types.h"

// A growable array with the tools' growth rule: a full array of capacity c
// grows to 8 (from its inline room, or when c is below 4) or c, times 3/2
// until the needed count fits.
template <class T, uint32_t Inline = 0>
class InlineArray {
public:
    InlineArray() { fItems.reserve(Inline); }
    uint32_t Capacity() const { return fCapacity; }
    uint32_t Count() const { return uint32_t(fItems.size()); }
    bool Empty() const { return fItems.empty(); }
    T& operator[](uint32_t i) { return fItems[i]; }
    const T& operator[](uint32_t i) const { return fItems[i]; }
    void Append(T item)
    {
        Grow(Count() + 1);
        fItems.push_back(std::move(item));
    }
    void Insert(uint32_t at, T item)
    {
        Grow(Count() + 1);
        fItems.insert(fItems.begin() + at, std::move(item));
    }
    void Clear() { fItems.clear(); }
    typename std::vector<T>::iterator begin() { return fItems.begin(); }
    typename std::vector<T>::iterator end() { return fItems.end(); }
    typename std::vector<T>::const_iterator begin() const { return fItems.begin(); }
    typename std::vector<T>::const_iterator end() const { return fItems.end(); }

private:
    void Grow(uint32_t needed)
    {
        if (needed <= fCapacity)
            return;
        uint32_t c = (fInline || fCapacity < 4) ? 8 : fCapacity;
        while (c < needed)
            c = c * 3 / 2;
        fCapacity = c;
        fInline = false;
        fItems.reserve(c);
    }

    std::vector<T> fItems;
    uint32_t fCapacity = Inline;
    bool fInline = Inline > 0;
};

struct ImpositionFrame {
    std::string previewName, previewContent;
    int32_t sequence = 0;
    double top = 0, left = 0, bottom = 0, right = 0;
    int32_t rotation = 0;
    double bleedAmount = 0, bleedTop = 0, bleedLeft = 0, bleedBottom = 0, bleedRight = 0;
};

struct SlugFrame {
    std::string slugName, slugContent;
    double top = 0, left = 0, bottom = 0, right = 0;
    int32_t rotation = 0;
    double xpos = 0, ypos = 0, bboxTop = 0, bboxLeft = 0, bboxBottom = 0, bboxRight = 0;
    std::string font = "Helvetica";
    double ptSize = 12;
    int32_t alignment = 0;
    std::string color = "Black";
};

struct ImpositionPage {
    std::string pageName;
    double pageWidth = 0, pageHeight = 0;
    int32_t frameCount = 0;
    InlineArray<ImpositionFrame> frames;
    int32_t slugCount = 0;
    InlineArray<SlugFrame> slugs;
};

struct TemplateBox {
    int32_t kind = 0;   // 0 art, 1 bleed, 2 crop, 3 trim, 4 media
    PDFRect rect;
};

struct TemplatePageBoxes {
    int32_t overlayHandle = -1;
    InlineArray<TemplateBox> boxes;
};

struct ImpositionModel {
    InlineArray<TemplatePageBoxes> pageBoxes;
    std::string jsonID;
    int32_t version = 0;
    std::string timeStamp, pdfPreset, description;
    int32_t pageCount = 0, imposeType = 0, duplex = 0, rows = 0, columns = 0, reverse = 0, sequencing = 0, pad = 0;
    InlineArray<ImpositionPage> pages;
};

struct ImpositionRun {
    int32_t imposeType = 0, sides = 1, currentPage = 0, total = 0, pagesPerSheet = 0;
    int32_t rows = 0, columns = 0, reverse = 0, sequencing = 0, pad = 0;
    InlineArray<int32_t, 8> setStarts;
    int32_t setIndex = 0, bookletPadPosition = 0;
    InlineArray<int32_t, 8> pageOrder;
    int32_t outputPageCount = 0;
    double creepAmount = 0;
    int32_t creepMode = 0, pagesPerSet = 0;
    double creepStep = 0;
    int32_t sheetsInSet = 0, sheetIndexInSet = 0;
};

// The tools' box kinds (0 art, 1 bleed, 2 crop, 3 trim, 4 media) as the kit's.
PDFPageBox KitBox(int32_t kind);

// Statuses beyond the template's members.
constexpr int16 kTemplateHasNoFrame = -6655;
constexpr int16 kTemplateBadRowsColumns = -6656;
constexpr int16 kDestinationIsAnInput = -6657;

int16 ParseImpositionTemplate(const char* text, int32_t length, rapidjson::Document* out);
int16 ValidateImpositionTemplate(const rapidjson::Document& json);
// With a kit whose import file is the template PDF, the template pages'
// boxes too; 0, -6452 or -6453.
int16 BuildImpositionModel(PDFKit* kit, const rapidjson::Document& json, ImpositionModel* model);
// The template's JSON text checked and built (no page boxes); for tests.
int16 ModelFromTemplateText(const std::string& text, ImpositionModel* model);

int16 OpenPDFForImport(PDFKit* kit, const std::string& path);
int16 ImportPDFFile(PDFKit** kit, const std::string* path, int32_t mode, uint32_t flags, uint32_t flags2);
// *kit is made when it can be, also after a failure, without an import file.
int16 ReadImpositionTemplate(const std::string& path, PDFKit** kit, ImpositionModel* model);
int16 ReadTemplateForUpdate(const std::string& path, PDFKit** kit, ImpositionModel* model);

// The page order (ImpositionOrder.cpp).
int32_t SlotCount(const ImpositionModel& model, int32_t imposeType);
void PrepareSetOrder(const ImpositionModel& model, ImpositionRun* run);
void OrderStackedPages(const ImpositionModel& model, int32_t rows, int32_t columns, int32_t reverse,
                       int32_t sequencing, int32_t pad, InlineArray<int32_t, 8>* order, int32_t sides);
void OrderBookletPages(int32_t setLength, int32_t padPosition, InlineArray<int32_t, 8>* order, int32_t pagesPerSheet);
// The source page (from 0) for the frame of sequence s on template page i;
// -1 for none or a blank.
int32_t ChooseSourcePage(const ImpositionRun& run, int32_t templatePage, int32_t sequence);
// The end of the current set for the sheet loop: its padded length counts.
int32_t SetEnd(const ImpositionRun& run);

// The run's fields from the method's values for a source of n pages; 0, or
// the refusal of a template without frames or of rows or columns below 1.
struct ImpositionRequest;
int16 SetUpRun(const ImpositionModel& model, const ImpositionRequest& request, int32_t n, ImpositionRun* run);
// The booklet creep of the current sheet (0 outside booklets and for a set
// of one sheet).
double CreepOffset(const ImpositionRun& run);
// The sheet loop: page(i) makes output page i of each sheet; progress gets
// the percentage after each sheet.
int16 WalkSheets(const ImpositionModel& model, ImpositionRun& run, const std::function<int16(uint32_t)>& page,
                 const std::function<void(int32_t)>& progress);
