// Object data and completion of the job files (JobFileData.h).
#include "drivers/reuse/JobFileData.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "common/FileLayer.h"
#include "common/StringHelpers.h"
#include "drivers/framework/CupsPrinting.h"
#include "drivers/framework/DriverFolders.h"
#include "drivers/framework/DriverJob.h"
#include "drivers/framework/DriverPaths.h"
#include "drivers/framework/DriverReport.h"
#include "drivers/framework/PostRequests.h"
#include "drivers/framework/DriverRequests.h"
#include "drivers/framework/DriverStrings.h"
#include "drivers/reuse/PageObjects.h"
#include "drivers/reuse/ReuseJob.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/StringTables.h"
#include "platform/mac/MacMemory.h"

namespace {

// From this one figure follow both buffer sizes: 8192000 / 4 = 2048000 bytes read per chunk for
// Base64, and 8192000 - 2048000 = 6144000 bytes for the plain byte copy.
constexpr size_t kMemoryFigure = 8192000;
constexpr size_t kBase64Chunk = kMemoryFigure / 4;               // read per chunk in Base64 mode
constexpr size_t kByteBuffer = kMemoryFigure - kMemoryFigure / 4;   // one buffer in byte mode

void ErrorLine(const std::string& text) { ReportJobError(text.c_str()); }

}  // namespace

// Copies one object file into the open job file, as raw bytes or as Base64, a buffer at a time so
// that its size does not matter. A file that cannot be opened is reported before anything is
// written; a read error stops the copy with what was written so far still in the job file.
// Otherwise the writer's own result tells whether the output went through.
int16 WriteInlineObjectData(JobFileWriter& writer, const std::string& path, bool base64)
{
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return kFileOpenErr;
    // The two extra bytes leave room for a carried remainder in front of a Base64 chunk.
    std::vector<uint8> buffer(base64 ? kBase64Chunk + 2 : kByteBuffer);
    int32 counter = 0;
    size_t carried = 0;   // bytes left over from the last chunk, at the front
    int16 result = 0;
    for (;;) {
        const size_t got = std::fread(buffer.data() + carried, 1, buffer.size() - carried, in);
        if (std::ferror(in)) {
            result = kFileReadErr;
            break;
        }
        const size_t have = carried + got;
        // The end shows only when a read meets it. A file that exactly fills the buffer takes a
        // second pass with got at 0 and final true, and that pass lets the encoder finish the
        // carried bytes.
        const bool final = std::feof(in) != 0;
        if (!base64) {
            writer.Raw(buffer.data(), have);
            carried = 0;
        } else {
            size_t left = 0;
            writer.Raw(EncodeBase64Chunk(buffer.data(), have, &counter, final, &left));
            // The encoder reports in left how many bytes at the end it did not use. They move to
            // the front and the next read lands behind them, so no group of three is broken at a
            // chunk border. The two ranges may overlap, hence memmove.
            std::memmove(buffer.data(), buffer.data() + have - left, left);
            carried = left;
        }
        if (final || got == 0)
            break;
    }
    std::fclose(in);
    return result != 0 ? result : writer.Result();
}

// The line is 55 characters long, "%%" and 53 blanks. CompleteJobFile later writes "%%", a tab and
// the time over its start without moving the rest of the file, so the time text may have at most
// 52 characters; what a shorter one leaves uncovered stays blank.
std::string OutputTimePlaceholder() { return "%%" + std::string(53, ' '); }

// Gives the byte offset of the first match, or -1 when the text is absent or empty or the file
// cannot be opened. The empty text has to be turned away first, as text.size() - 1 below would
// wrap around.
int64_t FindFirstTextInFile(const std::string& path, const std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in || text.empty())
        return -1;
    // Searched in chunks that overlap by the text's length, so that a match
    // across two chunks is found.
    std::string window;
    std::vector<char> chunk(1 << 16);
    int64_t consumed = 0;
    while (in) {
        in.read(chunk.data(), std::streamsize(chunk.size()));
        const std::streamsize got = in.gcount();
        if (got <= 0)
            break;
        window.append(chunk.data(), size_t(got));
        if (const size_t at = window.find(text); at != std::string::npos)
            return consumed + int64_t(at);
        // Keeps the last length - 1 bytes, too few to hold a whole match again but enough to begin
        // one. For a text of 5 bytes and a first chunk of 65536, 4 bytes stay and consumed becomes
        // 65532; a match then found at index 2 of the window lies at offset 65534.
        const size_t keep = std::min(window.size(), text.size() - 1);
        consumed += int64_t(window.size() - keep);
        window.erase(0, window.size() - keep);
    }
    return -1;
}

// True says that the file opened as a zip, not that it is whole: the loop ends in the same way at
// the end of the archive and at a header that does not read as ARCHIVE_OK. A caller therefore
// looks for the names it expects, as CompleteJobFile does.
bool ListArchive(const std::string& zipPath, std::vector<std::string>* names)
{
    names->clear();
    std::unique_ptr<archive, int (*)(archive*)> a(archive_read_new(), archive_read_free);
    if (!a)
        return false;
    archive_read_support_format_zip(a.get());
    if (archive_read_open_filename(a.get(), zipPath.c_str(), 16384) != ARCHIVE_OK)
        return false;
    archive_entry* entry = nullptr;
    while (archive_read_next_header(a.get(), &entry) == ARCHIVE_OK) {
        names->emplace_back(archive_entry_pathname(entry));
        archive_read_data_skip(a.get());
    }
    return true;
}

namespace {

struct MessageText {
    int32 n;
    const char* text;
};
// The "^0" in each text takes the file name that ShowJobFileMessage is given. The numbers are the
// ones its callers pass, and both sides turn them into keys with MessageKey, so a number changed
// here must change at the call too.
constexpr MessageText kJobFileMessages[] = {
    {5, "The job file \"^0\" could not be created."},
    {7, "The job file \"^0\" could not be opened for writing."},
    {60, "The image object \"^0\" could not be copied to the image-objects folder."},
    {61, "The image object \"^0\" could not be copied to the backup folder."},
    {63, "The job file \"^0\" could not be written; it was deleted."},
};

}  // namespace

void AddJobFileStrings(PlugInInfo& info)
{
    // The table keeps pointers to its keys.
    static std::vector<std::string> keys;
    keys.clear();
    std::vector<StringTableEntry> entries;
    for (const MessageText& m : kJobFileMessages)
        keys.push_back(MessageKey(m.n));
    // The pointers are taken in a second loop, once keys has stopped growing; a push_back that
    // moved the strings would leave earlier pointers dangling. Both loops follow the table's
    // order, so keys[k] belongs to kJobFileMessages[k].
    for (size_t k = 0; k < keys.size(); ++k)
        entries.push_back({keys[k].c_str(), kJobFileMessages[k].text});
    info.AddStrings(entries.data(), entries.size());
}

// Shows the message as an alert and puts the same filled-in text in the job's error report.
void ShowJobFileMessage(int32 n, const std::string& file)
{
    Str255 text, name, out;
    GetTranslatedPStr(MessageKey(n).c_str(), text);
    CStrToPStr(name, file.c_str());
    ReplaceCaretParams(text, out, name, name);
    ShowDriverAlert(out, kAlertOK);
    // A Str255 holds its length in byte 0 and its characters from byte 1.
    std::string line(reinterpret_cast<const char*>(out + 1), out[0]);
    ReportJobError(line.c_str());
}

// Leaves w open on a new, empty file, or shows a message and returns false. Creating the file
// apart from opening the writer tells two failures apart: message 5 when it cannot be created,
// message 7 when the writer cannot open it. In the second case the empty file is removed again.
bool OpenJobFile(JobFileWriter& w, const std::string& path, const std::string& lineEnd)
{
    std::remove(path.c_str());
    std::FILE* created = std::fopen(path.c_str(), "ab");
    if (!created) {
        ShowJobFileMessage(5, PathFileName(path));
        return false;
    }
    std::fclose(created);
    if (!w.Open(path, lineEnd)) {
        std::remove(path.c_str());
        ShowJobFileMessage(7, PathFileName(path));
        return false;
    }
    return true;
}

namespace {

// Copies the file into the folder unless a file of its name is there.
bool CopyIntoFolder(const std::string& path, std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    const IDFile dest(folder + PathFileName(path));
    // A file already there under that name counts as success and is not compared with the source,
    // so an object shared by several job files is copied once.
    return FileUtils::DoesFileExist(dest) || FileUtils::CopyFile(IDFile(path), dest);
}

// The files a job file names, put beside it when no container holds them:
// what the job made among its temporary files is moved (a rename needs no
// room on the disk), anything else copied, never over a file of that name.
// False when one could not be, with those already put there taken away
// again.
bool KeepBesideJobFile(const std::string& jobFile, const std::vector<std::string>& files)
{
    // Cutting the file name off the end keeps the slash: "/out/a.ppml" gives "/out/".
    const std::string folder = jobFile.substr(0, jobFile.size() - PathFileName(jobFile).size());
    const std::string& made = GetReuseJob().objectFolder;
    // An empty "from" marks a copy, whose source is still in place; a filled one marks a move that
    // has to be reversed if a later file fails.
    std::vector<std::pair<std::string, std::string>> put;   // from, to
    bool ok = true;
    for (const std::string& f : files) {
        const std::string to = folder + PathFileName(f);
        // An object the job names twice is put once.
        if (to == f || std::any_of(put.begin(), put.end(), [&](const auto& p) { return p.second == to; }))
            continue;
        uint8 same = 0;
        // An object counts as the job's own when its path begins with the object folder. With no
        // such folder set nothing does, and every file is copied.
        const bool ours = !made.empty() && f.compare(0, made.size(), made) == 0;
        if (ours && std::rename(f.c_str(), to.c_str()) == 0) {
            put.emplace_back(f, to);
        } else if ((ours || !FileUtils::DoesFileExist(IDFile(to))) &&
                   CopyFile(f.c_str(), to.c_str(), &same, nullptr, 0) == 0) {
            put.emplace_back(std::string(), to);
        } else {
            ok = false;
            break;
        }
    }
    // Moved files go back to where they came from. Copies are deleted, and so is a moved file that
    // cannot be renamed back.
    if (!ok)
        for (const auto& [from, to] : put)
            if (from.empty() || std::rename(to.c_str(), from.c_str()) != 0)
                std::remove(to.c_str());
    return ok;
}

}  // namespace

// Puts one image object in the image-objects folder and, with backups on, also in "Image Objects"
// under the output folder. No image-objects folder set is a failure like a failed copy; either
// shows its message and returns -1.
int16 CopyImageObjects(const std::string& path)
{
    const ReuseJobValues& v = GetReuseJob();
    if (v.imageObjectsFolder.empty() || !CopyIntoFolder(path, v.imageObjectsFolder)) {
        ShowJobFileMessage(60, PathFileName(path));
        return -1;
    }
    if (v.saveBackup) {
        const std::string folder =
            std::string(GetOutputJob().outputFolder ? GetOutputJob().outputFolder : "") + "Image Objects";
        if (FileUtils::CreateFolderIfNeeded(IDFile(folder)) != kSuccess || !CopyIntoFolder(path, folder)) {
            ShowJobFileMessage(61, PathFileName(path));
            return -1;
        }
    }
    return 0;
}

void FailJobFile(const std::string& path)
{
    std::remove(path.c_str());
    ShowJobFileMessage(63, PathFileName(path));
}

// Finishes a closed job file: time, container, destination, output list. It returns 0 when all
// went well, -1 when the time could not be written, -2 when an image object, the printing or the
// copy failed, and kContainerNotBuilt when the zip failed. WriteJobFile deletes the file on -1 and
// cancels the job on -1 and kContainerNotBuilt, but not on -2.
int16 CompleteJobFile(const JobFileCompletion& c, uint32 startTime, uint32 endTime)
{
    const ReuseJobValues& v = GetReuseJob();
    // 1. The output time into its placeholder (the line after the title).
    if (const int64_t at = FindFirstTextInFile(c.writtenPath, kOutputTimeTitle); at >= 0) {
        // "r+b" overwrites in place and keeps the rest of the file; a "w" mode would empty it. A
        // job file without the title skips this step and is no error.
        std::FILE* f = std::fopen(c.writtenPath.c_str(), "r+b");
        if (!f)
            return -1;
        const std::string patch = "%%\t" + ElapsedTimeText(endTime - startTime);
        const bool written =
            std::fseek(f, long(at + int64_t(std::strlen(kOutputTimeTitle)) + int64_t(v.lineEnd.size())), SEEK_SET) == 0 &&
            std::fwrite(patch.data(), 1, patch.size(), f) == patch.size();
        // fclose comes first in the test so that the file is closed even after a failed write, and
        // because buffered bytes may fail only when they are flushed here.
        if (std::fclose(f) != 0 || !written)
            return -1;
    }

    // 2. The zip container.
    std::string delivered = c.namedPath;
    bool deliver = true, notBuilt = false;
    if (v.zip)
        for (const std::string& object : c.imageObjects)
            if (CopyImageObjects(object) != 0) {
                // One image object that cannot be copied stops the zip from being built, and the
                // steps below then treat the file as not delivered.
                deliver = false;
                break;
            }
    if (v.zip && deliver) {
        const std::string folder = GetOutputJob().outputFolder ? GetOutputJob().outputFolder : "";
        const std::string zipPath = folder + PathBaseName(c.namedPath) + ".zip";
        // With -g the zip tool adds to an archive that exists, so one left from an earlier run
        // would keep its old entries.
        std::remove(zipPath.c_str());
        // -j stores files without their folders, which is why the expected names are bare file
        // names.
        std::vector<std::string> command{"zip", "-j", "-q", "-g", zipPath, c.writtenPath};
        std::vector<std::string> expected{PathFileName(c.writtenPath)};
        for (const std::string& f : c.archiveFiles)
            if (std::find(command.begin() + 5, command.end(), f) == command.end()) {
                // The search starts at index 5, the job file, past the tool's name, its three
                // options and the zip path, so each path is passed once.
                command.push_back(f);
                expected.push_back(PathFileName(f));
            }
        Ptr output = nullptr;
        const int16 ran = RunShellCommand(command, &output);
        if (output)
            DisposePtr(output);
        std::vector<std::string> listed;
        // Exit status 0 alone is not enough: the archive is read back and must list every expected
        // name before the loose job file is deleted.
        bool complete = ran == 0 && ListArchive(zipPath, &listed);
        for (const std::string& name : expected)
            complete = complete && std::find(listed.begin(), listed.end(), name) != listed.end();
        if (complete) {
            delivered = zipPath;
            std::remove(c.writtenPath.c_str());
        } else {
            const std::string why = PathFileName(zipPath) + ": " +
                                    (ran != 0 ? "the zip tool failed" : "it does not hold every file") + "; ";
            // Without a container the job file needs its objects next to it. It is kept only if
            // all of them can be put there; otherwise it is deleted too, so that no job file is
            // left naming objects it lacks.
            if (KeepBesideJobFile(c.writtenPath, c.archiveFiles)) {
                ErrorLine("The zip container " + PathFileName(zipPath) + " could not be built; the job file " +
                          PathFileName(c.writtenPath) + " was kept.");
                ErrorLine(why + "the " + std::to_string(c.archiveFiles.size()) + " object files of " +
                          PathFileName(c.writtenPath) + " were put beside it in " + folder + ".");
            } else {
                std::remove(c.writtenPath.c_str());
                ErrorLine("The zip container " + PathFileName(zipPath) + " could not be built; the job file " +
                          PathFileName(c.writtenPath) + " was deleted, as its object files could not be put "
                          "beside it.");
                ErrorLine(why + "nothing of the output file is left.");
            }
            notBuilt = true;
            deliver = false;
        }
    }

    // 3. The destination.
    std::string copyPath, printedTo;
    int16 result = deliver ? 0 : -2;
    // 3 prints the delivered file and 2 copies it to a folder; with other values it stays where it
    // was written.
    if (deliver && v.destination == 3) {
        Str255 wanted, found;
        CStrToPStr(wanted, v.printerName.c_str());
        ListCupsPrinters(wanted, found);
        // The job's own paper, not the queue's default (a zip is not printed as pages).
        const std::string media = v.zip ? std::string() : CupsMediaForSize(v.paperWidth / 65536.0, v.paperHeight / 65536.0);
        // Only a loose VPS file is announced as PostScript. The paper size is 16.16 fixed point,
        // so 38993920 / 65536 gives 595.
        if (PrintFileToCups(delivered.c_str(), PathFileName(delivered).c_str(), found, 0,
                            c.vps && !v.zip ? kCupsFormatPostScript : nullptr, media.empty() ? nullptr : media.c_str()) != 0) {
            ErrorLine("The job file " + PathFileName(delivered) + " could not be printed on " + v.printerName + ".");
            result = -2;
        } else {
            printedTo = v.printerName;
        }
    } else if (deliver && v.destination == 2) {
        std::string folder = v.destinationFolder;
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
        copyPath = folder + PathFileName(delivered);
        uint8 same = 0;
        if (c.vps && copyPath == delivered) {
            // Already there.
        } else if (CopyFile(delivered.c_str(), copyPath.c_str(), &same, nullptr, 0) != 0) {
            ErrorLine("The job file " + PathFileName(delivered) + " could not be copied to " + folder + ".");
            // Cleared so that the output list does not name a copy that was not made; printedTo
            // likewise stays empty when printing fails.
            copyPath.clear();
            result = -2;
        }
    }

    // 4. The output list.
    Str255 name, printer;
    CStrToPStr(name, PathFileName(c.namedPath).c_str());
    CStrToPStr(printer, printedTo.c_str());
    // An undelivered file is listed too, with a null path. Only the early -1 returns leave no
    // entry.
    RequestAddOutputListEntry(name, deliver ? delivered.c_str() : nullptr, copyPath.empty() ? nullptr : copyPath.c_str(),
                              printer);
    return notBuilt ? kContainerNotBuilt : result;
}

// Writes one job file from start to end and returns the path of what was delivered, or an empty
// string. The write callback fills the open file; the list callback runs after it is closed and
// names the image objects and archive files for CompleteJobFile. With no object files in the table
// nothing is written or reset.
std::string WriteJobFile(const std::string& path, bool indenting, bool vps,
                         const std::function<void(JobFileWriter& w)>& write,
                         const std::function<void(JobFileCompletion* c)>& list)
{
    const ReuseJobValues& v = GetReuseJob();
    std::string delivered;
    if (ObjectFileTable().empty())
        return delivered;
    JobFileWriter w;
    w.SetIndenting(indenting);
    if (OpenJobFile(w, path, v.lineEnd)) {
        write(w);
        const int16 result = w.Close();
        const uint32 end = GetDriverSeconds();
        JobFileCompletion c{path, path, {}, {}, vps};
        list(&c);
        // A failed Close counts as -1 at once, so a job file cut short is never zipped, printed or
        // copied.
        const int16 done = result == 0 ? CompleteJobFile(c, GetOutputJob().fileStartTime, end) : -1;
        if (done == -1) {
            FailJobFile(path);
        } else if (done == 0) {
            // With a zip the container's path is returned, as the job file itself was removed once
            // the zip was complete.
            delivered = v.zip ? path.substr(0, path.size() - PathExtension(path).size()) + ".zip" : path;
        }
        // An output file that could not be written whole ends the job with its cause.
        if (done == -1 || done == kContainerNotBuilt)
            GetOutputJob().jobCancelled = 1;
    } else {
        GetOutputJob().jobCancelled = 1;
    }
    // Runs after a failure as well, so the next job file starts with fresh tables, and only after
    // CompleteJobFile has finished with the object files.
    FreeObjectFileEntries(v.elementType == 2 || v.zip);
    ResetObjectUseCounts();
    ClearPageTable();
    return delivered;
}
