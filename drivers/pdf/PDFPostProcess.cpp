// The work on one output file after the export (see PDFPostProcess.h).
#include "drivers/pdf/PDFPostProcess.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "common/StringHelpers.h"
#include "drivers/framework/CupsPrinting.h"
#include "drivers/framework/DriverFolders.h"
#include "drivers/framework/DriverJob.h"
#include "drivers/framework/DriverPaths.h"
#include "drivers/framework/DriverReport.h"
#include "drivers/framework/DriverRequests.h"
#include "drivers/framework/DriverSettings.h"
#include "drivers/framework/DriverStrings.h"
#include "drivers/framework/PostRequests.h"
#include "drivers/pdf/PDFImposition.h"
#include "drivers/pdf/PDFPageExtraction.h"
#include "platform/mac/MacMemory.h"
#include "platform/pdfkit/PDFKit.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/HostClock.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/PMString.h"

namespace {

namespace fs = std::filesystem;

constexpr int32 kAvailableMemory = 8192000;
constexpr int32 kMinimumCopyBuffer = 100000;
constexpr int32 kMinimumAvailable = 400000;

std::string PText(ConstStringPtr p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : ""; }
// A host Pascal text (the platform encoding) as UTF-8.
std::string PlatformText(ConstStringPtr p)
{
    PMString s;
    PMStringFromPStr(s, p, false);
    return s.GetUTF8String();
}

void ToPascal(const std::string& text, StringPtr out) { CStrToPStr(out, text.substr(0, 255).c_str()); }

bool SetPath(Ptr* path, const std::string& text)
{
    if (!path)
        return false;
    if (*path)
        DisposePtr(*path);
    *path = NewPtr(Size(text.size() + 1));
    if (!*path)
        return false;
    std::memcpy(*path, text.c_str(), text.size() + 1);
    return true;
}

void DropPath(Ptr* path)
{
    if (path && *path) {
        DisposePtr(*path);
        *path = nullptr;
    }
}

bool Exists(const std::string& path)
{
    struct stat st{};
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat x{}, y{};
    return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

void DeleteFile(const std::string& path)
{
    if (!path.empty())
        unlink(path.c_str());
}

}  // namespace

bool ReplaceOutputFile(const OutputFileJob& job, const std::string& path, std::string* why)
{
    struct stat st{};
    if (path.empty() || lstat(path.c_str(), &st) != 0)
        return true;
    std::string problem;
    if (S_ISDIR(st.st_mode))
        problem = "a folder of that name is there";
    else if (unlink(path.c_str()) != 0)
        problem = std::string("the file of that name there cannot be deleted (") + std::strerror(errno) + ")";
    if (!problem.empty()) {
        if (why)
            *why = problem;
        return false;
    }
    const std::string line =
        "The output file " + FileNamePart(path) + " replaced a file of that name in " + FolderPart(path) + ".";
    AppendReportLine(job.warningsList, line.substr(0, 255).c_str());
    return true;
}

namespace {

// Driver message n with its parameter ^1: the alert (OK only) and, when a
// list is given, a line.
void DriverMessage(int32 n, Handle list, const std::string& parameter = "")
{
    PMString text(MessageKey(n).c_str());
    text.Translate();
    // UTF-8, as the report's other lines are.
    std::string line = text.GetUTF8String();
    if (const size_t at = line.find("^1"); at != std::string::npos)
        line.replace(at, 2, parameter);
    Str255 p;
    ToPascal(line, p);
    ShowDriverAlert(p, kAlertOK);
    if (list)
        AppendReportLine(list, line.substr(0, 255).c_str());
}

const DriverSettings& Settings() { return GetDriverSettings(); }
int32 Block() { return kFamilyC.current; }

// The paper of a PDF to print: its first page's size as shown (crop box,
// turned by its rotation); empty when the file tells none.
std::string PaperOfFirstPage(const std::string& path)
{
    PDFKitInstance kit;
    if (!kit.get() || pdfCreateNewPDF(kit.get(), nullptr) != 1 || pdfOpenImportFile(kit.get(), path.c_str()) < 0)
        return {};
    PDFRect box;
    if (!pdfGetInBBox(kit.get(), 1, kPDFCropBox, &box) && !pdfGetInBBox(kit.get(), 1, kPDFMediaBox, &box))
        return {};
    double width = std::abs(box.right - box.left), height = std::abs(box.top - box.bottom);
    if (const int32 turn = ((pdfGetInOrientation(kit.get(), 1) % 360) + 360) % 360; turn == 90 || turn == 270)
        std::swap(width, height);
    return CupsMediaForSize(width, height);
}

// What the delivery of one file gave, for its output-list entry.
struct Delivered {
    bool reachedFolder = false;   // the first stage did what it had to
    std::string finalPath, copyPath;
    Str255 printedTo = {0};
};

// Stages one and two for the file at path; the TempFiles copy is the
// caller's to delete once reachedFolder is set.
Delivered DeliverFile(const OutputFileJob& job, const std::string& path)
{
    Delivered d;
    const DriverSettings& s = Settings();
    const std::string folder = job.outputFolder ? job.outputFolder : "";
    const std::string name = FileNamePart(path);
    std::string current;
    if (s.Byte(Block() + kPDFZip)) {
        Str255 zipName;
        ToPascal(name, zipName);
        ReplaceExtension(zipName, reinterpret_cast<ConstStringPtr>("\x04.zip"));
        current = JoinFolderAndName(folder, PText(zipName));
        PMString entry = PMString::FromUTF8(name);
        ReplaceNonASCII(entry);
        bool zipped = false;
        std::string why;
        if (!SameFile(current, path) && ReplaceOutputFile(job, current, &why))
            zipped = ZipOutputFile(current, path, entry.GetUTF8String()) == 0;
        if (!zipped) {
            const std::string line = "The output file " + name + " could not be put into the zip archive " +
                                     current + (why.empty() ? "" : " (" + why + ")") + "; it is kept at " + path +
                                     ".";
            CAlert::ErrorAlert(PMString::FromUTF8(line));
            AppendReportLine(job.errorsList, line.substr(0, 255).c_str());
            GetOutputJob().jobCancelled |= 1;
            return d;
        }
    } else if (!s.Byte(Block() + kPDFIntermediateFile) || job.writeDirectly) {
        current = path;
    } else {
        current = JoinFolderAndName(folder, name);
        // Moving a file onto itself would delete the only copy.
        if (!SameFile(current, path)) {
            std::string why;
            if (!ReplaceOutputFile(job, current, &why) || !FileUtils::MoveFile(IDFile(path), IDFile(current))) {
                PMString text(DriverKey("kCVPDErrorMovingFile").c_str());
                text.Translate();
                std::string line = text.GetUTF8String();
                for (const auto& [caret, value] : {std::pair<std::string, std::string>{"^0", name}, {"^1", folder}})
                    if (const size_t at = line.find(caret); at != std::string::npos)
                        line.replace(at, 2, value);
                if (!why.empty())
                    line += " (" + why + ")";
                CAlert::ErrorAlert(PMString::FromUTF8(line));
                AppendReportLine(job.errorsList, line.substr(0, 255).c_str());
                GetOutputJob().jobCancelled |= 1;
                return d;
            }
        }
    }
    d.reachedFolder = true;
    d.finalPath = current;
    switch (s.Int32(Block() + kPDFDestination)) {
    case kDestinationPrinter: {
        Str255 cupsName;
        ListCupsPrinters(job.printerName, cupsName);
        // The job's own paper, not the queue's default.
        const bool zipped = s.Byte(Block() + kPDFZip) != 0;
        const std::string media = zipped ? std::string() : PaperOfFirstPage(current);
        if (PrintFileToCups(current.c_str(), FileNamePart(current).c_str(), cupsName, job.rawPrint,
                            zipped ? nullptr : kCupsFormatPDF, media.empty() ? nullptr : media.c_str()) != 0)
            DriverMessage(9, job.errorsList, PlatformText(job.printerName));
        else if (job.printerName)
            PStrCopy(d.printedTo, job.printerName);
        break;
    }
    case kDestinationFolder: {
        const std::string destination = s.CStr(Block() + kPDFDestinationFolder);
        if (IsSameFolderPath(FolderPart(current).c_str(), destination.c_str()))
            break;
        const std::string copy = JoinFolderAndName(destination, FileNamePart(current));
        int32 size = 0;
        Ptr buffer = AllocateCopyBuffer(size);
        uint8 same = 0;
        const int16 copied = CopyFile(current.c_str(), copy.c_str(), &same, buffer, size);
        if (buffer)
            DisposePtr(buffer);
        if (copied != 0 && !same)
            DriverMessage(s.Byte(Block() + kPDFZip) ? 33 : 46, job.errorsList);
        else if (copied == 0)
            d.copyPath = copy;
        break;
    }
    default:
        break;
    }
    return d;
}

void ReportEntry(const std::string& name, const Delivered& d)
{
    Str255 p;
    ToPascal(name, p);
    RequestAddOutputListEntry(p, d.finalPath.empty() ? nullptr : d.finalPath.c_str(),
                              d.copyPath.empty() ? nullptr : d.copyPath.c_str(), d.printedTo);
}

// Delivers one produced file and reports it. Its TempFiles copy goes once
// the file is in the output folder, never before and never when the
// delivered file is that copy.
bool DeliverAndReport(const OutputFileJob& job, const std::string& path, const std::string& temporaryCopy)
{
    const Delivered d = DeliverFile(job, path);
    ReportEntry(FileNamePart(path), d);
    if (d.reachedFolder && !job.writeDirectly && Exists(temporaryCopy) && !SameFile(temporaryCopy, d.finalPath))
        DeleteFile(temporaryCopy);
    return d.reachedFolder;
}

uint32 NowSeconds() { return uint32(HostClock::Now() / 1000); }

}  // namespace

std::string FolderPart(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNamePart(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinFolderAndName(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

std::string SafeFileNameComponent(const std::string& text)
{
    std::string name = ReplaceFileNameControls(text);
    std::replace(name.begin(), name.end(), '/', '_');
    if (name.size() > kMaxFileNameBytes) {
        size_t cut = kMaxFileNameBytes;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;   // not inside a UTF-8 sequence
        name.resize(cut);
    }
    if (name == "." || name == "..")
        return "";
    return name;
}

void ReplaceExtension(StringPtr name, ConstStringPtr extension)
{
    for (int32 i = name[0]; i >= 1; --i)
        if (name[i] == '.') {
            name[0] = uint8(i - 1);
            break;
        }
    const int32 room = 255 - name[0];
    const int32 n = std::min<int32>(extension[0], room);
    std::memcpy(name + 1 + name[0], extension + 1, size_t(n));
    name[0] = uint8(name[0] + n);
}

Ptr AllocateCopyBuffer(int32& size)
{
    const int32 available = kAvailableMemory;
    const int32 usable = available - available / 4;
    size = usable;
    if (available >= kMinimumAvailable && usable >= kMinimumCopyBuffer) {
        while (size >= kMinimumCopyBuffer) {
            if (Ptr buffer = NewPtr(size))
                return buffer;
            size /= 2;
        }
        return nullptr;
    }
    CAlert::ErrorAlert(PMString(
        ("Error: There is not enough memory available to process the PPML job. Bytes Available:" +
         std::to_string(available) + " Minimum:" + std::to_string(available / 4) + " Useable:" + std::to_string(usable))
            .c_str()));
    return nullptr;
}

int16 ZipOutputFile(const std::string& archivePath, const std::string& file, const std::string& entryName)
{
    // The entries already there, to write them again with the new one.
    struct Entry {
        std::string name;
        std::string bytes;
    };
    std::vector<Entry> entries;
    auto readAll = [](const std::string& path, std::vector<Entry>* out) -> bool {
        archive* a = archive_read_new();
        archive_read_support_format_zip(a);
        bool ok = archive_read_open_filename(a, path.c_str(), 65536) == ARCHIVE_OK;
        archive_entry* e = nullptr;
        while (ok && archive_read_next_header(a, &e) == ARCHIVE_OK) {
            Entry entry{archive_entry_pathname(e) ? archive_entry_pathname(e) : "", {}};
            char chunk[65536];
            la_ssize_t n;
            while ((n = archive_read_data(a, chunk, sizeof chunk)) > 0)
                entry.bytes.append(chunk, size_t(n));
            ok = n == 0;
            out->push_back(std::move(entry));
        }
        archive_read_free(a);
        return ok;
    };
    if (Exists(archivePath) && !readAll(archivePath, &entries))
        return -1;
    std::string bytes;
    {
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return -1;
        char chunk[65536];
        ssize_t n;
        while ((n = read(fd, chunk, sizeof chunk)) > 0)
            bytes.append(chunk, size_t(n));
        close(fd);
        if (n < 0)
            return -1;
    }
    std::erase_if(entries, [&](const Entry& e) { return e.name == entryName; });
    entries.push_back({entryName, bytes});

    const std::string temporary = archivePath + ".zip-part";
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    bool ok = archive_write_open_filename(a, temporary.c_str()) == ARCHIVE_OK;
    for (const Entry& e : entries) {
        if (!ok)
            break;
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_size(entry, la_int64_t(e.bytes.size()));
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        ok = archive_write_header(a, entry) == ARCHIVE_OK &&
             archive_write_data(a, e.bytes.data(), e.bytes.size()) == la_ssize_t(e.bytes.size());
        archive_entry_free(entry);
    }
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    // The archive counts only when it reads back with the file whole.
    std::vector<Entry> check;
    ok = ok && readAll(temporary, &check) && !check.empty() && check.back().name == entryName &&
         check.back().bytes == bytes && std::rename(temporary.c_str(), archivePath.c_str()) == 0;
    if (!ok)
        unlink(temporary.c_str());
    return ok ? 0 : -1;
}

std::string OutputWorkFolder(const OutputFileJob& job)
{
    if (job.writeDirectly)
        return job.outputFolder ? job.outputFolder : "";
    std::string folder;
    Ptr temp = nullptr;
    if (RequestTempFilesPath(&temp) == 0 && temp)
        folder = temp;
    if (temp)
        DisposePtr(temp);
    return folder;
}

int16 BuildOutputFilePath(const OutputFileJob& job, Ptr* path)
{
    const std::string folder = OutputWorkFolder(job);
    int32 first = job.firstRecord, last = job.nextFirstRecord - 1;
    RequestPagesOfRecordRange(&first, &last);
    Str255 generated;
    RequestOutputFileName(reinterpret_cast<ConstStringPtr>("\x03PDF"), first, last, job.jobName, generated);
    std::string name = job.recordNameText ? SafeFileNameComponent(job.recordNameText) : "";
    if (name.empty())
        name = PText(generated);
    return SetPath(path, JoinFolderAndName(folder, name)) ? 0 : -1;
}

int16 PostProcessOutputFile(OutputFileJob& job, const char* processPath)
{
    if (!processPath)
        return -1;
    const std::string process = processPath;
    const std::string name = FileNamePart(process);
    const std::string exportPath = job.exportFilePath ? job.exportFilePath : "";
    if (job.lastActivity)
        *job.lastActivity = NowSeconds();
    if (job.pagesExported == 0) {
        DropPath(job.outputPath);
        return -1;
    }
    // An export that never wrote its file: nothing to turn into output, and
    // the next files would fail alike.
    if (!Exists(exportPath)) {
        const std::string line = "The PDF export did not write the output file " + name + "; the job was stopped.";
        AppendReportLine(job.errorsList, line.c_str());
        CAlert::ErrorAlert(PMString::FromUTF8(line));
        DropPath(job.outputPath);
        GetOutputJob().jobCancelled |= 1;
        return -2;
    }
    // What was there under the output name before (a file of an earlier job),
    // unless it is the export file itself.
    std::string taken;   // why the output name cannot be had
    if (!SameFile(process, exportPath)) {
        if (job.writeDirectly)
            ReplaceOutputFile(job, process, &taken);
        else
            DeleteFile(process);
    }

    const ExportPageList empty;
    const ExportPageList& pages = job.pageList ? *job.pageList : empty;
    const bool perRecord = Settings().Int32(kSetPageSetMode) == kPageSetModePerRecord;
    std::vector<std::string> produced;
    int16 result = 0;
    if (perRecord) {
        result = ExtractPDFPages(job, exportPath.c_str(), pages, &produced);
        if (result == 0)
            DeleteFile(exportPath);
    } else if (job.keepAllPages && !pages.empty()) {
        Str255 pname;
        ToPascal(name, pname);
        result = RemoveOmittedPages(job, exportPath.c_str(), pages, pname);
        if (result == 0 && !SameFile(exportPath, process))
            DeleteFile(exportPath);
    } else if (!taken.empty()) {
        result = -1;
    } else {
        Str255 pname;
        ToPascal(name, pname);
        errno = 0;
        result = SameFile(exportPath, process) ? 0 : RenameFileInFolder(exportPath.c_str(), pname);
        if (result != 0)
            taken = errno != 0 ? std::strerror(errno) : "it could not be renamed";
        else
            result = ImposeOutputFiles(job, job.outputPath ? *job.outputPath : nullptr, job.outputPath);
    }
    if (job.lastActivity)
        *job.lastActivity = NowSeconds();
    if (result != 0) {
        DropPath(job.outputPath);
        DriverMessage(5, nullptr);
        // The job fails with the cause; the merged file it could not name stays.
        if (!taken.empty() && Exists(exportPath) && !SameFile(exportPath, process)) {
            job.exportFileKept = true;
            const std::string keptAs =
                FolderPart(exportPath) == FolderPart(process) ? FileNamePart(exportPath) : exportPath;
            const std::string line = "The output file " + name + " could not be completed in " +
                                     FolderPart(process) + ": " + taken + "; the merged file is kept as " + keptAs +
                                     ".";
            AppendReportLine(job.errorsList, line.substr(0, 255).c_str());
            GetOutputJob().jobCancelled |= 1;
        }
        if (!job.writeDirectly)
            DeleteFile(process);
        return -1;
    }

    bool delivered = true;
    if (perRecord) {
        for (const std::string& file : produced)
            delivered = DeliverAndReport(job, file, file) && delivered;
        return delivered ? 0 : -1;
    }
    const std::string output = job.outputPath && *job.outputPath ? std::string(*job.outputPath) : process;
    return DeliverAndReport(job, output, process) ? 0 : -1;
}
