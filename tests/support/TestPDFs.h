// PDF fixtures for tests, made and read by outside tools only (Ghostscript
// writes them, qpdf and poppler read them), so that a check never shares code
// with the PDF kit it checks.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// A PDF whose page k (1-based) has the given size in points and the text
// "Page k" near its lower left corner, in Helvetica left unembedded unless
// embedFonts asks for it (a subset). False when Ghostscript fails.
bool WriteTestPDF(const std::filesystem::path& path, const std::vector<std::pair<int, int>>& pageSizes,
                  bool embedFonts = false);
// The same with n letter-size pages.
bool WriteTestPDF(const std::filesystem::path& path, int pages);
// Adds a file attachment (qpdf --add-attachment) in place.
bool AttachToPDF(const std::filesystem::path& pdf, const std::filesystem::path& file);

int PDFPageCount(const std::filesystem::path& pdf);                    // qpdf --show-npages; -1 on failure
std::string PDFText(const std::filesystem::path& pdf, int page = 0);   // pdftotext (-raw), 0: all pages
std::string PDFInfoField(const std::filesystem::path& pdf, const std::string& field);   // pdfinfo
std::string PDFAttachments(const std::filesystem::path& pdf);         // pdfdetach -list
bool PDFChecks(const std::filesystem::path& pdf);                      // qpdf --check exits 0
// Every font that pdffonts finds, one "name yes" or "name no" line each by
// its emb column, in pdffonts' order.
std::string PDFFonts(const std::filesystem::path& pdf);

}  // namespace test_support
