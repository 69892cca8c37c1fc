// The PDF file update: what the PDF export adds to the file cairo wrote
// (ExportCommands.cpp): keys in each page's dictionary and in the catalog,
// and new objects after cairo's. The file is copied once, object by object:
// the changed dictionaries are written anew, every other object goes over
// byte for byte, and the cross-reference table is written again.
//
// Invariants:
//   - Memory stays a few bytes per page and per new object whatever the
//     file holds, where qpdf, loading a file, keeps every object it reads:
//     a job of 100,000 pages finishes in the memory of one of 1,000. The
//     page objects are kept as runs (cairo numbers them in steps), the
//     changes in file order as 8 bytes each, the new objects' offsets as
//     the lengths between them.
//   - Only one plain cross-reference table is read (what cairo writes). A
//     file with an update section, a cross-reference stream or encryption
//     is first written plain by qpdf (Open), at the memory qpdf needs.
//   - The pages come in the order of the page tree, as a reader counts them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "NumberRuns.h"

class InputSource;

namespace host::pdf {

// A dictionary as its top-level entries, each value kept as its own text, so
// that an edit leaves every other value (references included) as it was.
class DictionaryText {
public:
    // False when `text` is not one dictionary.
    bool Parse(const std::string& text);
    // The same of `size` bytes at `text`; what follows the dictionary is left.
    bool Parse(const char* text, size_t size);
    // The value's text; empty when the key is not there.
    std::string Get(const std::string& key) const;
    // The object number of a reference value, 0 when it is none.
    int32_t Reference(const std::string& key) const;
    void Set(const std::string& key, const std::string& value);
    void Remove(const std::string& key);
    std::string Text() const;
    const std::vector<std::pair<std::string, std::string>>& Entries() const { return fEntries; }

private:
    std::vector<std::pair<std::string, std::string>> fEntries;
};

// "n 0 R"
std::string ReferenceText(int32_t number);

// Reads at offsets of the file through a window of its bytes; pread, so
// the stream's own position, which the tokenizer keeps, is left alone.
class FileWindow {
public:
    FileWindow() = default;
    explicit FileWindow(int fd) : fFd(fd) {}
    // `count` bytes at `at`; false on a short read.
    bool ReadAt(int64_t at, char* to, size_t count);
    // The bytes from `at` on as the window holds them, up to `count` (at
    // most half the window) and fewer at the file's end, their number in
    // `held`; null when none can be read.
    const char* View(int64_t at, size_t count, size_t* held);

private:
    // Reads up to `count` bytes at `at`; answers how many (fewer at the end).
    size_t Fill(int64_t at, char* to, size_t count);
    int fFd = -1;
    std::vector<char> fBytes;
    int64_t fAt = 0;
    bool fToEnd = false;   // fBytes reach the file's end
};

class FileUpdate {
public:
    FileUpdate();
    ~FileUpdate();
    FileUpdate(const FileUpdate&) = delete;
    FileUpdate& operator=(const FileUpdate&) = delete;

    // Reads the cross-reference table, the trailer and the page tree, first
    // writing the file plain with qpdf when it is of another form; false,
    // with the reason, when the file cannot be read.
    bool Open(const std::string& path, std::string* why);

    size_t PageCount() const { return fPages.Size(); }
    // The object number of the page at `index` (in page order).
    int32_t PageObject(size_t index) const { return int32_t(fPages[index]); }
    // The number of the first new object: the file's own go below it.
    int32_t FirstNewObject() const { return fSize; }

    // The edits of one written file. Each page's dictionary is handed to
    // `page` (with its index) and the catalog's to `catalog`; `object(n,
    // put)` hands the text of new object n to `put`, in as many pieces as it
    // likes, n from FirstNewObject() on, `newObjects` of them, asked in
    // order.
    using Put = std::function<void(const std::string& text)>;
    struct Edits {
        std::function<void(size_t index, DictionaryText& dict)> page;
        std::function<void(DictionaryText& dict)> catalog;
        int32_t newObjects = 0;
        std::function<void(int32_t number, const Put& put)> object;
    };
    // Writes the updated file to `to` (not the file read).
    bool Write(const std::string& to, const Edits& edits, std::string* why);

    // Whether what a page (or form) dictionary paints composites with
    // transparency: a graphics state with an alpha below 1, a soft mask or
    // a blend mode other than normal, or an image with a soft mask, in its
    // own resources or in those of the forms and tiling patterns it paints.
    // True when a resource cannot be read: a page group is then kept.
    bool PaintsWithTransparency(const DictionaryText& dict);

private:
    struct Section {
        int32_t first = 0, count = 0;
        int64_t at = 0;   // the file offset of its first entry
    };
    // The offset of object n's "n g obj", -1 when it is free or unknown.
    int64_t OffsetOf(int32_t number);
    // The text of object `number` at `at` through its "endobj".
    bool ObjectText(int32_t number, int64_t at, std::string* text, std::string* why);
    // The dictionary of object `number` at `at`; its text's length through
    // "endobj" in `length`, its "n g obj" in `header`.
    bool Dictionary(int32_t number, int64_t at, DictionaryText* dict, size_t* length, std::string* header,
                    std::string* why);
    bool Read(const std::string& path, std::string* why);
    bool ReadTable(std::string* why);
    // A node of the page tree read from the file as it goes: its /Type and
    // the object numbers of its /Kids, no value kept as text (the root's
    // kids can be as many as the pages).
    bool PageNode(int32_t number, int64_t at, std::string* type, NumberRuns* kids, std::string* why);
    // The same from the bytes in memory; false when the scan gives up.
    bool ScanPageNode(int32_t number, int64_t at, std::string* type, NumberRuns* kids);
    bool ReadPages(int32_t node, int depth, std::string* why);
    // The dictionary that `value` is or refers to (only the dictionary of a
    // stream object is read); false when it is neither.
    bool Resolve(const std::string& value, DictionaryText* dict);
    // The object's dictionary from its "n g obj" up to the dictionary's end.
    bool ObjectDictionary(int32_t number, DictionaryText* dict);
    bool ResourcesTransparent(const std::string& resources, int depth);
    bool NamedResourcesTransparent(const DictionaryText& resources, int depth);
    bool ObjectTransparent(int32_t number, int depth);

    int fFd = -1;              // the file read
    FileWindow fWindow;        // objects
    FileWindow fTableWindow;   // the cross-reference entries
    std::shared_ptr<InputSource> fSource;   // fWindow, for the tokenizer
    int64_t fFileSize = 0;
    int64_t fTableAt = 0;   // the old cross-reference table ("xref")
    std::vector<Section> fSections;
    DictionaryText fTrailer;
    int32_t fSize = 0;
    int32_t fCatalog = 0;
    int64_t fCatalogAt = 0;
    NumberRuns fPages;
    // Whether the page objects lie in page order in the file (as cairo
    // writes them), and how many lie before the catalog then.
    bool fPagesInFileOrder = true;
    size_t fPagesBeforeCatalog = 0;
    int64_t fLastPageAt = -1;
    // What PaintsWithTransparency found of the graphics states, images and
    // forms that pages share; bounded, since each page may have its own.
    std::unordered_map<int32_t, bool> fTransparentObjects;
    // And of page resources by their text: each page has a resources object
    // of its own, most with the same entries as the page before.
    std::unordered_map<std::string, bool> fTransparentResources;
};

}  // namespace host::pdf
