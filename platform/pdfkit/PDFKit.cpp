// The PDF kit on qpdf (see PDFKit.h).
#include "platform/pdfkit/PDFKit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/pdfkit/PDFKitState.h"

namespace {

// Builds a PDF in memory with qpdf and writes it out in one go at the end. Pages come from an
// import file or are made blank, and text written on an edited page is only queued. Ending the
// page turns the queue into a pending form, and closing the file draws the pending forms together,
// writes a temporary file and renames it over the destination. The PDFKit object carries the state
// between calls, so order counts: create, edit or append, end the page, close. The calls into qpdf
// mostly run through this wrapper, which turns exceptions into return codes.
template <class F>
auto Guard(F f, decltype(f()) failure) -> decltype(f())
{
    try {
        return f();
    } catch (...) {
        // qpdf reports damaged input by throwing, while the kit's callers expect a code. The
        // reason is dropped here, and whatever f had changed before the throw stays changed.
        return failure;
    }
}

using pdfkit::NewQPDF;

// After a successful rename the path is already empty, so nothing is unlinked and the finished
// file stays.
void DropTemporary(PDFKit* kit)
{
    if (!kit->temporaryPath.empty())
        unlink(kit->temporaryPath.c_str());
    kit->temporaryPath.clear();
    kit->outputPath.clear();
}

// Resets what belongs to one document, so that nothing of it shows up in the next. The import
// file, the list of sources, the overlay buffers, the font and the text rectangle are left alone,
// so an import file opened before pdfCreateNewPDF can still be used after it.
void CloseDocument(PDFKit* kit)
{
    DropTemporary(kit);
    kit->doc.reset();
    kit->info.clear();
    kit->appending = false;
    kit->appended.reset();
    kit->editedPage = 0;
    kit->items.clear();
    kit->pendingText.clear();
    kit->topDown = false;
    kit->ctm = pdfkit::kIdentity;
    kit->savedStates.clear();
    kit->placements.clear();
    kit->placedXObjects.clear();
    kit->newAnnotations.clear();
    kit->templates.clear();
    kit->editedTemplate = -1;
    kit->madeFields.clear();
    kit->gstateFlags = 0;
    kit->objectStreams = false;
    kit->pdfVersion.clear();
    kit->dpartRoot = false;
    kit->dpartNames.clear();
    kit->dpartNodes.clear();
}

// The output file is created as a temporary beside the destination: that
// proves the destination's folder writable without touching the file there.
bool BindOutput(PDFKit* kit, const char* path)
{
    // An earlier binding is given up before the new path is looked at. If the new path is refused,
    // no output is bound, and pdfCloseFile returns 0 until a binding succeeds.
    DropTemporary(kit);
    if (!path || !*path)
        return false;
    struct stat st{};
    if (stat(path, &st) == 0 && S_ISDIR(st.st_mode))
        return false;
    std::string temporary = std::string(path) + ".kit-XXXXXX";
    // mkostemp writes the chosen name over the six X characters, which is why it gets the string's
    // own buffer. Being in the destination's folder also keeps the later rename within one file
    // system.
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    kit->outputPath = path;
    kit->temporaryPath = temporary;
    return true;
}

std::vector<QPDFPageObjectHelper> Pages(QPDF& q) { return pdfkit::PagesOf(q); }

// Page numbers count from 1: in a document of three pages, 3 gives pages[2], while 0 and 4 give
// nothing. The test against 1 must come first, since a negative number would turn into a huge
// size_t.
std::optional<QPDFPageObjectHelper> PageOf(QPDF* q, int32_t page)
{
    if (!q || page < 1)
        return std::nullopt;
    std::vector<QPDFPageObjectHelper> pages = Pages(*q);
    if (size_t(page) > pages.size())
        return std::nullopt;
    return pages[size_t(page) - 1];
}

// A key outside the list gives null. pdfSetDocInfo refuses such a key, so pdfCloseFile can use the
// result without a check.
const char* InfoKey(PDFDocInfo key)
{
    switch (key) {
    case kPDFInfoAuthor:
        return "/Author";
    case kPDFInfoCreator:
        return "/Creator";
    case kPDFInfoKeywords:
        return "/Keywords";
    case kPDFInfoProducer:
        return "/Producer";
    case kPDFInfoSubject:
        return "/Subject";
    case kPDFInfoTitle:
        return "/Title";
    }
    return nullptr;
}

// Lays the page's text items over its content: the content calls a form
// XObject that DrawPendingText fills when the document is written. The old
// content is wrapped in q/Q so that a state it leaves set cannot move the
// text.
void QueueItems(PDFKit* kit, QPDFPageObjectHelper page)
{
    if (kit->items.empty())
        return;
    const QPDFObjectHandle::Rectangle media = page.getMediaBox().getArrayAsRectangle();
    // The form is drawn in the page's own coordinates from the origin, so its size is the media
    // box's upper right corner and not the box's width and height: [10 10 600 800] gives 600 by
    // 800. The counter gives each queued form its own name, so editing a page twice does not
    // replace the first text.
    pdfkit::PendingText pending{page.getObjectHandle(), "/CvKitText" + std::to_string(++kit->overlays),
                                {std::max(media.urx, 1.0), std::max(media.ury, 1.0), std::move(kit->items)}};
    // A moved-from vector has no promised content, so it is emptied explicitly before the next
    // page uses it.
    kit->items.clear();
    // The first call puts its stream before the old content and the second puts its own after it.
    // The newline before Q keeps it apart from the old content's last token.
    page.addPageContents(kit->doc->newStream("q\n"), true);
    page.addPageContents(kit->doc->newStream("\nQ q " + pending.name + " Do Q\n"), false);
    kit->pendingText.push_back(std::move(pending));
}

// The form XObject of one text page: its one rendered page as it is, or its
// layers laid over each other in order.
QPDFObjectHandle TextForm(PDFKit* kit, const pdfkit::TextPage& page, const std::vector<pdfkit::TextLayer>& layers,
                          const std::vector<QPDFObjectHandle>& rendered)
{
    const auto matrixOf = [](const pdfkit::TextLayer& l) {
        return pdfkit::Matrix{l.matrix[0], l.matrix[1], l.matrix[2], l.matrix[3], l.matrix[4], l.matrix[5]};
    };
    // One layer without a transformation needs no wrapper, so its rendered page is used directly.
    // The index is not checked here: DrawPendingText has compared it with the number of rendered
    // pages first.
    if (layers.size() == 1 && matrixOf(layers[0]) == pdfkit::kIdentity)
        return rendered[layers[0].drawnPage];
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    std::string content;
    for (size_t n = 0; n < layers.size(); ++n) {
        const std::string name = "/KitLayer" + std::to_string(n);
        xobjects.replaceKey(name, rendered[layers[n].drawnPage]);
        // The q and Q around each layer keep its matrix from acting on the next. Layers are
        // written in list order, so a later one covers an earlier one.
        content += "q " + pdfkit::MatrixText(matrixOf(layers[n])) + " " + name + " Do Q\n";
    }
    QPDFObjectHandle form = kit->doc->newStream(content);
    QPDFObjectHandle dict = form.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    dict.replaceKey("/BBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, page.width, page.height)));
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    dict.replaceKey("/Resources", resources);
    return form;
}

// Draws the text of every ended page and the value of every made field
// into one PDF, so that a face is embedded once for the document rather
// than once per page or field, and hands each page its form XObject and
// each field its appearance; false when cairo fails.
bool DrawPendingText(PDFKit* kit)
{
    // The pending pages go in first and in their own order, so drawn[i] later belongs to
    // pendingText[i]. Field pages follow, and a field without items gets none. With two pending
    // pages and two fields of which the first is empty, fieldPage holds nothing for the first
    // field and 2 for the second.
    std::vector<pdfkit::TextPage> pages;
    for (const pdfkit::PendingText& p : kit->pendingText)
        pages.push_back(p.text);
    // The page that draws field i's value, or none.
    std::vector<std::optional<size_t>> fieldPage;
    for (const pdfkit::MadeField& f : kit->madeFields) {
        pdfkit::TextPage page = pdfkit::FieldTextPage(f);
        fieldPage.push_back(page.items.empty() ? std::nullopt : std::optional<size_t>(pages.size()));
        if (!page.items.empty())
            pages.push_back(std::move(page));
    }
    std::vector<QPDFObjectHandle> drawn;
    if (!pages.empty()) {
        std::string bytes;
        std::vector<std::vector<pdfkit::TextLayer>> layers;
        if (!pdfkit::RenderTextPages(pages, &bytes, &layers))
            return false;
        // processMemoryFile reads the buffer lazily: it is kept with the source.
        auto kept = std::make_shared<std::string>(std::move(bytes));
        // The bytes are moved into the shared string before its data pointer is taken, because
        // moving a string can change where its characters lie. Both the string and the overlay go
        // into the kit, since qpdf may read the copied streams only when the output is written.
        std::shared_ptr<QPDF> overlay = NewQPDF();
        overlay->processMemoryFile("text overlay", kept->data(), kept->size());
        kit->sources.push_back(overlay);
        kit->overlayBuffers.push_back(kept);
        std::vector<QPDFObjectHandle> rendered;
        for (QPDFPageObjectHelper& page : Pages(*overlay))
            rendered.push_back(kit->doc->copyForeignObject(page.getFormXObjectForPage()));
        for (size_t i = 0; i < pages.size(); ++i) {
            // A layer that names a page the overlay does not have fails the whole drawing, and
            // with it pdfCloseFile, instead of reading past the end of rendered.
            for (const pdfkit::TextLayer& layer : layers[i])
                if (layer.drawnPage >= rendered.size())
                    return false;
            drawn.push_back(TextForm(kit, pages[i], layers[i], rendered));
        }
    }
    for (size_t i = 0; i < kit->pendingText.size(); ++i) {
        QPDFObjectHandle page = kit->pendingText[i].page;
        QPDFObjectHandle resources = page.getKey("/Resources");
        if (!resources.isDictionary()) {
            resources = QPDFObjectHandle::newDictionary();
            page.replaceKey("/Resources", resources);
        }
        QPDFObjectHandle xobjects = resources.getKey("/XObject");
        if (!xobjects.isDictionary()) {
            xobjects = QPDFObjectHandle::newDictionary();
            resources.replaceKey("/XObject", xobjects);
        }
        xobjects.replaceKey(kit->pendingText[i].name, drawn[i]);
    }
    // The forms are now in their pages' resources, so the queue is emptied and cannot be drawn a
    // second time.
    kit->pendingText.clear();
    for (size_t i = 0; i < kit->madeFields.size(); ++i)
        pdfkit::FieldAppearance(kit, kit->madeFields[i],
                                fieldPage[i] ? drawn[*fieldPage[i]] : QPDFObjectHandle::newNull());
    return true;
}

// Adds a page of the import file without its /DPart: qpdf does not follow
// one page to another when it copies, so a document-part tree reached
// through the first page would arrive with the other leaves' /Start and
// /End null. pdfImportPDFFile copies the tree once all its pages are in.
void AddImportedPage(PDFKit* kit, QPDFObjectHandle page)
{
    QPDFObjectHandle part = page.getKey("/DPart");
    if (part.isNull()) {
        kit->doc->addPage(page, false);
        return;
    }
    page.removeKey("/DPart");
    try {
        kit->doc->addPage(page, false);
    } catch (...) {
        // The import file's page gets its entry back on failure as well as on success. It is
        // shared with later calls, and pdfImportPDFFile reads /DPart from the same page
        // afterwards.
        page.replaceKey("/DPart", part);
        throw;
    }
    page.replaceKey("/DPart", part);
}

QPDFObjectHandle CopyCatalogEntry(PDFKit* kit, QPDFObjectHandle value)
{
    // copyForeignObject takes indirect objects only, so a value written straight into the catalog
    // is first made an object of the import file.
    if (!value.isIndirect())
        value = kit->import->makeIndirectObject(value);
    return kit->doc->copyForeignObject(value);
}

}  // namespace

// Out of memory gives null instead of an exception.
PDFKit* pdfNewPDF() { return new (std::nothrow) PDFKit; }

void pdfDeletePDF(PDFKit* kit)
{
    if (!kit)
        return;
    // Closing first unlinks a temporary file that is still bound; deleting the kit alone would
    // leave it beside the destination.
    CloseDocument(kit);
    delete kit;
}

// Any open document is dropped unwritten, even if the new path is then refused. Without a path the
// document is made with no output, and pdfOpenOutputFile must bind one before pdfCloseFile can
// write.
int32_t pdfCreateNewPDF(PDFKit* kit, const char* outputPath)
{
    if (!kit)
        return 0;
    return Guard(
        [&]() -> int32_t {
            CloseDocument(kit);
            if (outputPath && !BindOutput(kit, outputPath))
                return 0;
            kit->doc = NewQPDF();
            kit->doc->emptyPDF();
            QPDFObjectHandle xmp = kit->doc->newStream(pdfkit::KitMetadataPacket());
            xmp.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
            xmp.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
            kit->doc->getRoot().replaceKey("/Metadata", xmp);
            return 1;
        },
        0);
}

int32_t pdfHaveOpenDoc(PDFKit* kit) { return kit && kit->doc ? 1 : 0; }

// Can be called again to choose another destination: the earlier temporary is removed and a new
// one is made.
int32_t pdfOpenOutputFile(PDFKit* kit, const char* path)
{
    if (!kit || !kit->doc)
        return 0;
    return BindOutput(kit, path) ? 1 : 0;
}

// Needs a document and a bound output, otherwise it returns 0 and leaves the document open. Past
// that check the document is closed whether or not writing worked.
int32_t pdfCloseFile(PDFKit* kit)
{
    if (!kit || !kit->doc || kit->temporaryPath.empty())
        return 0;
    const bool written = Guard(
        [&]() -> bool {
            // A page still being edited is ended first, because that is what moves its items into
            // pendingText for DrawPendingText to find.
            if (kit->editedPage > 0) {
                pdfEndPage(kit);
            }
            if (!kit->info.empty()) {
                QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
                for (const auto& [key, text] : kit->info)
                    info.replaceKey(InfoKey(key), QPDFObjectHandle::newUnicodeString(text));
                // The PDF format wants /Info as an indirect object. It is replaced as a whole, and
                // only when at least one value was set.
                kit->doc->getTrailer().replaceKey("/Info", kit->doc->makeIndirectObject(info));
            }
            if (!DrawPendingText(kit))
                return false;
            pdfkit::WriteDPartTree(kit);
            QPDFWriter writer(*kit->doc, kit->temporaryPath.c_str());
            if (kit->objectStreams)
                writer.setObjectStreamMode(qpdf_o_generate);
            // This sets a lower limit, not a fixed version: qpdf writes a higher one where a
            // feature needs it, as object streams do with 1.5.
            if (!kit->pdfVersion.empty())
                writer.setMinimumPDFVersion(kit->pdfVersion);
            writer.write();
            return true;
        },
        false);
    bool renamed = false;
    if (written) {
        // Created 0600 by mkostemp; the file gets what a created file gets.
        const mode_t mask = umask(0);
        umask(mask);
        chmod(kit->temporaryPath.c_str(), 0666 & ~mask);
        renamed = rename(kit->temporaryPath.c_str(), kit->outputPath.c_str()) == 0;
        // Clearing the path keeps CloseDocument from unlinking it. When writing or renaming failed
        // the path is still set, so CloseDocument removes the temporary and the destination keeps
        // its old content.
        if (renamed)
            kit->temporaryPath.clear();
    }
    CloseDocument(kit);
    return renamed ? 1 : 0;
}

// Gives the document up without writing it. The destination is left untouched, since only the
// temporary had been created.
int32_t pdfCloseDocument(PDFKit* kit)
{
    if (!kit || !kit->doc)
        return 0;
    CloseDocument(kit);
    return 1;
}

// Values are collected and written by pdfCloseFile. Setting a key again replaces its earlier text.
int32_t pdfSetDocInfo(PDFKit* kit, PDFDocInfo key, const char* text)
{
    if (!kit || !kit->doc || !InfoKey(key) || !text)
        return 0;
    kit->info[key] = text;
    return 1;
}

// ---- Import -----------------------------------------------------------------------

int32_t pdfOpenImportFile(PDFKit* kit, const char* path)
{
    if (!kit || !path)
        return -1;
    return Guard(
        [&]() -> int32_t {
            std::shared_ptr<QPDF> q = NewQPDF();
            q->processFile(path);
            // Asking for the pages makes a broken page tree fail now. kit->import is set only
            // after that, so an earlier import file stays in use when the new one is refused.
            Pages(*q);
            kit->import = q;
            // This second reference outlives pdfCloseImportFile: pages already copied may still
            // need the source's stream data when the output is written.
            kit->sources.push_back(q);
            return 0;
        },
        -2);
}

void pdfCloseImportFile(PDFKit* kit)
{
    if (kit)
        kit->import.reset();
}

int32_t pdfGetImportPageCount(PDFKit* kit)
{
    if (!kit || !kit->import)
        return -1;
    return Guard([&]() -> int32_t { return int32_t(Pages(*kit->import).size()); }, -1);
}

// Adds the import file's pages at the end and returns how many there were, or -1. An import file
// without pages gives 0, which is not a failure.
int32_t pdfImportPDFFile(PDFKit* kit)
{
    if (!kit || !kit->doc || !kit->import)
        return -1;
    return Guard(
        [&]() -> int32_t {
            std::vector<QPDFPageObjectHelper> from = Pages(*kit->import);
            // Taken before anything is added, this is the index of the first copied page. With 2
            // pages present and 3 imported it is 2, so from[0] pairs with to[2].
            const size_t first = Pages(*kit->doc).size();
            for (QPDFPageObjectHelper& page : from)
                AddImportedPage(kit, page.getObjectHandle());
            if (kit->importFlags & kPDFImportDocumentObjects) {
                pdfImportCatalogObjects(kit);
                // After the pages, so that the copies point at the copied pages.
                QPDFObjectHandle root = kit->import->getRoot();
                for (const char* key : {"/AcroForm", "/DPartRoot"}) {
                    QPDFObjectHandle value = root.getKey(key);
                    if (!value.isNull())
                        kit->doc->getRoot().replaceKey(key, CopyCatalogEntry(kit, value));
                }
                // Each page back to its node, which the tree's copy holds.
                if (root.getKey("/DPartRoot").isDictionary()) {
                    std::vector<QPDFPageObjectHelper> to = Pages(*kit->doc);
                    for (size_t k = 0; k < from.size() && first + k < to.size(); ++k) {
                        QPDFObjectHandle part = from[k].getObjectHandle().getKey("/DPart");
                        if (part.isIndirect())
                            to[first + k].getObjectHandle().replaceKey("/DPart", kit->doc->copyForeignObject(part));
                    }
                }
            }
            return int32_t(from.size());
        },
        -1);
}

// An entry the import file has replaces the document's own. Imported /Metadata, for instance,
// takes the place of the packet that pdfCreateNewPDF made. Entries it lacks are left as they are.
int32_t pdfImportCatalogObjects(PDFKit* kit)
{
    if (!kit || !kit->doc || !kit->import)
        return 0;
    return Guard(
        [&]() -> int32_t {
            QPDFObjectHandle from = kit->import->getRoot();
            QPDFObjectHandle to = kit->doc->getRoot();
            // Page-independent entries only: names that point at pages
            // (destinations) or outlines would drag the source's pages in.
            for (const char* key : {"/OutputIntents", "/Metadata", "/ViewerPreferences", "/MarkInfo", "/Lang"}) {
                QPDFObjectHandle value = from.getKey(key);
                if (!value.isNull())
                    to.replaceKey(key, CopyCatalogEntry(kit, value));
            }
            QPDFObjectHandle files = from.getKey("/Names").getKey("/EmbeddedFiles");
            if (files.isDictionary()) {
                QPDFObjectHandle names = to.getKey("/Names");
                if (!names.isDictionary()) {
                    names = QPDFObjectHandle::newDictionary();
                    to.replaceKey("/Names", names);
                }
                // Only this one name tree is replaced; the others under the document's /Names
                // stay.
                names.replaceKey("/EmbeddedFiles", CopyCatalogEntry(kit, files));
            }
            return 1;
        },
        0);
}

// ---- Pages ------------------------------------------------------------------------

int32_t pdfGetPageCount(PDFKit* kit)
{
    if (!kit || !kit->doc)
        return 0;
    return Guard([&]() -> int32_t { return int32_t(Pages(*kit->doc).size()); }, 0);
}

int32_t pdfDeletePage(PDFKit* kit, int32_t page)
{
    if (!kit || !kit->doc)
        return 0;
    return Guard(
        [&]() -> int32_t {
            std::optional<QPDFPageObjectHelper> p = PageOf(kit->doc.get(), page);
            if (!p)
                return 0;
            QPDFPageDocumentHelper(*kit->doc).removePage(*p);
            return 1;
        },
        0);
}

// Opens an append that pdfEndPage finishes, with pdfImportPage in between to choose the page. It
// is refused while a page is being edited or another append is open.
int32_t pdfAppend(PDFKit* kit)
{
    if (!kit || !kit->doc || kit->appending || kit->editedPage > 0)
        return 0;
    kit->appending = true;
    kit->appended.reset();
    return 1;
}

// Only remembers the page, so a second call before pdfEndPage replaces the first choice. Success
// is 0, unlike the 1 of pdfAppend and pdfEndPage.
int32_t pdfImportPage(PDFKit* kit, int32_t importPage)
{
    if (!kit || !kit->appending || !kit->import)
        return -1;
    return Guard(
        [&]() -> int32_t {
            std::optional<QPDFPageObjectHelper> p = PageOf(kit->import.get(), importPage);
            if (!p)
                return -1;
            kit->appended = p->getObjectHandle();
            return 0;
        },
        -1);
}

// Ends either an append or an edit; the two cannot be open together, as pdfAppend and pdfEditPage
// refuse to start over an append. With neither open it returns 0.
int32_t pdfEndPage(PDFKit* kit)
{
    if (!kit || !kit->doc)
        return 0;
    return Guard(
        [&]() -> int32_t {
            if (kit->appending) {
                // The flag is cleared before the page is added, so a failed copy does not leave
                // the kit stuck in an append.
                kit->appending = false;
                if (kit->appended) {
                    AddImportedPage(kit, *kit->appended);
                    kit->appended.reset();
                    return 1;
                }
                // A blank page of the import file's first size, or letter.
                QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
                page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
                page.replaceKey("/Contents", kit->doc->newStream(""));
                kit->doc->addPage(kit->doc->makeIndirectObject(page), false);
                return 1;
            }
            if (kit->editedPage > 0) {
                std::optional<QPDFPageObjectHelper> p = PageOf(kit->doc.get(), kit->editedPage);
                // The placements go in before the text is queued, so whatever they add to the
                // page's content is inside what QueueItems wraps and lies under the text.
                if (p)
                    pdfkit::FlushPlacements(kit, p->getObjectHandle());
                kit->editedPage = 0;
                kit->ctm = pdfkit::kIdentity;
                kit->savedStates.clear();
                if (p)
                    QueueItems(kit, *p);
                // If the page no longer exists, QueueItems did not run, and its items must not
                // turn up on the next page edited.
                kit->items.clear();
                return p ? 1 : 0;
            }
            return 0;
        },
        0);
}

// The number right after the last page adds a blank one: with 3 pages, 4 makes a new page of 612
// by 792 and 5 is refused. A page already being edited is ended first, even if the new number is
// then refused.
int32_t pdfEditPage(PDFKit* kit, int32_t page)
{
    if (!kit || !kit->doc || kit->appending)
        return 0;
    if (kit->editedPage > 0)
        pdfEndPage(kit);
    const int32_t count = pdfGetPageCount(kit);
    if (page < 1 || page > count + 1)
        return 0;
    if (page == count + 1 && !Guard(
                                 [&]() {
                                     QPDFObjectHandle blank =
                                         QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
                                     blank.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
                                     blank.replaceKey("/Contents", kit->doc->newStream(""));
                                     kit->doc->addPage(kit->doc->makeIndirectObject(blank), false);
                                     return true;
                                 },
                                 false))
        return 0;
    kit->editedPage = page;
    kit->items.clear();
    return 1;
}

int32_t pdfGetPageBox(PDFKit* kit, int32_t page, PDFPageBox box, PDFRect* out)
{
    if (!kit || !kit->doc || !out)
        return 0;
    return Guard(
        [&]() -> int32_t {
            std::optional<QPDFPageObjectHelper> p = PageOf(kit->doc.get(), page);
            if (!p)
                return 0;
            // Stays empty for a box value outside the switch, and the rectangle check below then
            // returns 0. qpdf answers for boxes the page lacks: the crop box falls back to the
            // media box, and the other three to the crop box.
            QPDFObjectHandle r;
            switch (box) {
            case kPDFMediaBox:
                r = p->getMediaBox();
                break;
            case kPDFCropBox:
                r = p->getCropBox();
                break;
            case kPDFBleedBox:
                r = p->getBleedBox();
                break;
            case kPDFTrimBox:
                r = p->getTrimBox();
                break;
            case kPDFArtBox:
                r = p->getArtBox();
                break;
            }
            if (!r.isRectangle())
                return 0;
            // qpdf puts the corners in order, so a box written as [612 792 0 0] comes out as 0, 0,
            // 612, 792.
            const QPDFObjectHandle::Rectangle rect = r.getArrayAsRectangle();
            *out = PDFRect{rect.llx, rect.lly, rect.urx, rect.ury};
            return 1;
        },
        0);
}

// ---- Text -------------------------------------------------------------------------

namespace {

// The standard fonts of PDF by their metric-compatible fontconfig faces; a
// "-Bold" or "-Oblique"/"-Italic" suffix adds to the style asked for.
bool StandardFont(std::string name, uint32_t* style, std::string* family)
{
    for (char& c : name)
        c = char(tolower(static_cast<unsigned char>(c)));
    static const std::pair<const char*, const char*> kFaces[] = {
        {"helvetica", "Liberation Sans"}, {"arial", "Liberation Sans"},
        {"times", "Liberation Serif"},    {"courier", "Liberation Mono"}};
    for (const auto& [base, face] : kFaces) {
        const size_t n = strlen(base);
        // The base name must be the whole name or be followed by a hyphen. "Arial-Bold" matches,
        // but "Arial Narrow" does not and is left to be looked up as a family of its own.
        if (name.compare(0, n, base) != 0 || (name.size() > n && name[n] != '-' && name != "times-roman"))
            continue;
        const std::string suffix = name.substr(n);
        // Bold puts 700 into the bits from 20 up and keeps the low 20 bits. Both suffix words are
        // searched for on their own, so "-BoldOblique" sets both.
        if (suffix.find("bold") != std::string::npos)
            *style = (*style & 0xFFFFF) | (700u << 20);
        if (suffix.find("oblique") != std::string::npos || suffix.find("italic") != std::string::npos)
            *style |= kPDFStyleItalic;
        *family = face;
        return true;
    }
    return false;
}

}  // namespace

int32_t pdfSetFont(PDFKit* kit, const char* family, uint32_t style, double size)
{
    // Written as a negated comparison so that a size that is not a number is refused along with
    // zero and negative ones.
    if (!kit || !family || !(size > 0))
        return 0;
    std::string face = family;
    if (!StandardFont(family, &style, &face) && !pdfkit::FontFamilyInstalled(family))
        return 0;
    if (!pdfkit::FontFamilyInstalled(face))
        return 0;
    kit->font = pdfkit::TextFont{face, style, size};
    return 1;
}

int32_t pdfWriteText(PDFKit* kit, double x, double y, const char* text)
{
    if (!kit || kit->editedPage <= 0 || !text)
        return 0;
    pdfkit::TextItem item;
    item.font = kit->font;
    // Items are kept in bottom-up coordinates. On a page 792 high, a top-down y of 72 becomes 720.
    if (kit->topDown)
        y = pdfkit::PageHeight(*pdfkit::EditedPage(kit)) - y;
    // The font and the matrix are copied into the item, so changing them later does not alter text
    // already queued.
    std::copy(kit->ctm.begin(), kit->ctm.end(), item.matrix);
    item.x = x;
    item.y = y;
    item.text = text;
    kit->items.push_back(std::move(item));
    return 1;
}

int32_t pdfSetTextRect(PDFKit* kit, double x, double y, double width, double height)
{
    if (!kit)
        return 0;
    // The flip needs the height of the page being edited and is done now, not when text is
    // written. In top-down mode the rectangle therefore has to be set after pdfEditPage.
    if (kit->topDown && kit->editedPage > 0) {
        y = pdfkit::PageHeight(*pdfkit::EditedPage(kit)) - y;
        height = -height;
    }
    kit->textRect = PDFRect{x, y, x + width, y + height};
    return 1;
}

int32_t pdfWriteFText(PDFKit* kit, PDFTextAlign align, const char* text)
{
    if (!kit || kit->editedPage <= 0 || !text)
        return 0;
    pdfkit::TextItem item;
    item.font = kit->font;
    std::copy(kit->ctm.begin(), kit->ctm.end(), item.matrix);
    item.formatted = true;
    // The rectangle is copied too, so several texts can be queued on one page with a new
    // pdfSetTextRect before each.
    item.left = kit->textRect.left;
    item.bottom = kit->textRect.bottom;
    item.right = kit->textRect.right;
    item.top = kit->textRect.top;
    item.align = align;
    item.text = text;
    kit->items.push_back(std::move(item));
    return 1;
}

// ---- Embedded files ---------------------------------------------------------------

int32_t pdfGetEmbeddedFileCount(PDFKit* kit)
{
    if (!kit || !kit->doc)
        return 0;
    return Guard([&]() -> int32_t { return int32_t(pdfkit::EmbeddedFiles(*kit->doc).size()); }, 0);
}

// The index counts from 0, unlike page numbers. The list is read anew on each call, so adding or
// removing a file can shift the indexes.
int32_t pdfGetEmbeddedFileName(PDFKit* kit, int32_t index, std::string* name)
{
    if (!kit || !kit->doc || !name || index < 0)
        return 0;
    return Guard(
        [&]() -> int32_t {
            auto files = pdfkit::EmbeddedFiles(*kit->doc);
            if (size_t(index) >= files.size())
                return 0;
            *name = files[size_t(index)].first;
            return 1;
        },
        0);
}

// Returns 1 with the data, 0 when there is no such file or a bad argument, and -1 when the file is
// there but its stream cannot be read. A caller must test for 1 and not merely for non-zero.
int32_t pdfGetEmbeddedFile(PDFKit* kit, const char* name, std::string* data)
{
    if (!kit || !kit->doc || !name || !data)
        return 0;
    std::shared_ptr<QPDFFileSpecObjectHelper> spec =
        Guard([&]() { return QPDFEmbeddedFileDocumentHelper(*kit->doc).getEmbeddedFile(name); },
              std::shared_ptr<QPDFFileSpecObjectHelper>());
    if (!spec)
        return 0;
    return Guard(
        [&]() -> int32_t {
            std::shared_ptr<Buffer> bytes = spec->getEmbeddedFileStream().getStreamData(qpdf_dl_all);
            // The size is passed along, so zero bytes inside a binary file are kept.
            data->assign(reinterpret_cast<const char*>(bytes->getBuffer()), bytes->getSize());
            return 1;
        },
        -1);
}
