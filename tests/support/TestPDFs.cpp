// PDF fixtures by Ghostscript, read back by qpdf and poppler (see TestPDFs.h).
#include "tests/support/TestPDFs.h"

#include <fstream>

#include "tests/support/ToolRunner.h"

namespace test_support {

// Makes small PDFs from generated PostScript and reads facts back by running command-line tools
// and parsing their output. Each function is one tool run, with no state kept between calls. The
// makers and PDFChecks turn the exit code into a bool and PDFPageCount answers -1 on failure,
// while the text readers ignore the code and work on whatever was printed, so a failed tool
// usually shows as an empty string.
bool WriteTestPDF(const std::filesystem::path& path, const std::vector<std::pair<int, int>>& pageSizes,
                  bool embedFonts)
{
    const std::filesystem::path source = path.string() + ".ps";
    {
        // The inner block closes the stream, so the whole program is on disk before Ghostscript
        // reads it.
        std::ofstream ps(source);
        ps << "%!PS\n/Helvetica findfont 14 scalefont setfont\n";
        for (size_t k = 0; k < pageSizes.size(); ++k)
            ps << "<< /PageSize [" << pageSizes[k].first << " " << pageSizes[k].second << "] >> setpagedevice\n"
               << "36 36 moveto (Page " << k + 1 << ") show showpage\n";
    }
    std::string out;
    std::vector<std::string> args = {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite"};
    if (embedFonts)
        args.push_back("-dPDFSETTINGS=/prepress");   // embeds the standard fonts too
    args.insert(args.end(), {"-o", path.string(), source.string()});
    const int code = RunTool(args, &out);
    std::filesystem::remove(source);
    return code == 0;
}

bool WriteTestPDF(const std::filesystem::path& path, int pages)
{
    return WriteTestPDF(path, std::vector<std::pair<int, int>>(size_t(pages), {612, 792}));
}

bool AttachToPDF(const std::filesystem::path& pdf, const std::filesystem::path& file)
{
    std::string out;
    return RunTool({"qpdf", pdf.string(), "--replace-input", "--add-attachment", file.string(), "--"}, &out) == 0;
}

int PDFPageCount(const std::filesystem::path& pdf)
{
    std::string out;
    if (RunTool({"qpdf", "--show-npages", pdf.string()}, &out) != 0)
        return -1;
    // stoi stops at the line end that follows the number.
    return std::stoi(out);
}

std::string PDFText(const std::filesystem::path& pdf, int page)
{
    std::vector<std::string> args = {"pdftotext", "-raw"};
    // pdftotext takes a first and a last page; giving the same number twice selects one page.
    if (page > 0)
        args.insert(args.end(), {"-f", std::to_string(page), "-l", std::to_string(page)});
    args.insert(args.end(), {pdf.string(), "-"});
    std::string out;
    RunTool(args, &out);
    return out;
}

std::string PDFInfoField(const std::filesystem::path& pdf, const std::string& field)
{
    std::string out;
    RunTool({"pdfinfo", pdf.string()}, &out);
    // The colon makes the field name match in full: "Page" does not match the line "Pages: 3",
    // while "Pages" finds it and yields "3" once the padding is skipped.
    const std::string key = field + ":";
    for (size_t at = 0; at < out.size();) {
        const size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.rfind(key, 0) == 0) {
            const size_t value = line.find_first_not_of(' ', key.size());
            return value == std::string::npos ? "" : line.substr(value);
        }
        // The last line may lack a line end; without this stop, npos + 1 would wrap to 0 and the
        // scan would start over.
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return "";
}

std::string PDFAttachments(const std::filesystem::path& pdf)
{
    std::string out;
    RunTool({"pdfdetach", "-list", pdf.string()}, &out);
    return out;
}

bool PDFChecks(const std::filesystem::path& pdf)
{
    std::string out;
    return RunTool({"qpdf", "--check", pdf.string()}, &out) == 0;
}

// Finds the columns from the dashed rule under the header instead of fixed offsets, then reads the
// name and the fourth column of each row. Output without such a rule gives an empty string.
std::string PDFFonts(const std::filesystem::path& pdf)
{
    std::string out;
    RunTool({"pdffonts", pdf.string()}, &out);
    // The columns are where the dashes under the header start.
    size_t at = out.find('\n');
    // If the header ends the output, rule equals out.size(), which compare accepts as an empty
    // piece, so the test below fails cleanly.
    const size_t rule = at == std::string::npos ? at : at + 1;
    if (rule == std::string::npos || out.compare(rule, 1, "-") != 0)
        return "";
    const size_t ruleEnd = out.find('\n', rule);
    std::vector<size_t> columns{0};
    // A column starts at a dash that follows a space: the rule "---- --- --- ---" gives 0, 5, 9
    // and 13.
    for (size_t i = rule + 1; i < ruleEnd; ++i)
        if (out[i] == '-' && out[i - 1] == ' ')
            columns.push_back(i - rule);
    if (columns.size() < 4)
        return "";
    std::string fonts;
    for (at = ruleEnd + 1; at < out.size();) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos)
            end = out.size();
        const std::string line = out.substr(at, end - at);
        at = end + 1;
        // A row that ends before the fourth column has no emb value, and substr would throw if it
        // started beyond the line's end.
        if (line.size() <= columns[3])
            continue;
        const std::string name = line.substr(0, line.find(' '));
        // Three characters hold "yes" or "no" with a space after it, so anything but "yes" counts
        // as no.
        const std::string emb = line.substr(columns[3], 3);
        fonts += name + " " + (emb == "yes" ? "yes" : "no") + "\n";
    }
    return fonts;
}

}  // namespace test_support
