// zip, ditto and unzip as libarchive calls (see MacArchives.h).
#include "MacArchives.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/sdk/FileUtils.h"

namespace fs = std::filesystem;

namespace {

// Writes one entry: the header first, then the bytes when st says it is a regular file. A folder
// is a header alone, so source is not opened for it.
bool WriteFileEntry(archive* a, const fs::path& source, const std::string& name, const struct stat& st)
{
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_copy_stat(entry, &st);
    bool ok = archive_write_header(a, entry) == ARCHIVE_OK;
    archive_entry_free(entry);
    if (!ok || !S_ISREG(st.st_mode))
        return ok;
    std::ifstream in(source, std::ios::binary);
    if (!in)
        return false;
    std::vector<char> buffer(65536);
    // The last read usually comes up short and ends the stream, so its bytes are written before
    // the loop tests again: 100000 bytes go out as 65536 and then 34464. A size that is an exact
    // multiple of the buffer ends with a read of 0, which the n > 0 test passes over.
    while (in) {
        in.read(buffer.data(), std::streamsize(buffer.size()));
        const std::streamsize n = in.gcount();
        if (n > 0 && archive_write_data(a, buffer.data(), size_t(n)) != n)
            return false;
    }
    // The loop always leaves the stream failed, at the end of the file too; only bad() tells a
    // read error from that.
    return !in.bad();
}

// Calls itself down a folder tree. The name travels apart from source, so the archive holds "job/"
// and "job/a.txt" wherever the job folder lies on disk. An item that is skipped counts as success.
bool AddItem(archive* a, const fs::path& source, const std::string& name)
{
    struct stat st;
    // lstat looks at a link itself; stat would follow it, and a link to a parent folder could then
    // recurse without end.
    if (lstat(source.c_str(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode) || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
        return true;   // the tools store no links or devices of a job folder
    if (S_ISDIR(st.st_mode)) {
        // The slash marks the entry as a folder. It is written before the children, so an empty
        // folder is kept as well.
        if (!WriteFileEntry(a, source, name + "/", st))
            return false;
        std::error_code ec;
        std::vector<fs::path> children;
        for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec))
            children.push_back(it->path());
        // The listing loop stops on an error as it does at the end, so ec has to be looked at
        // before the list is used.
        if (ec)
            return false;
        // Directory order is arbitrary; sorting makes the order of entries repeatable.
        std::sort(children.begin(), children.end());
        for (const fs::path& child : children)
            if (!AddItem(a, child, name + "/" + child.filename().string()))
                return false;
        return true;
    }
    return WriteFileEntry(a, source, name, st);
}

// An entry name that stays inside the target: relative, no "..".
bool IsSafeEntryName(const std::string& name)
{
    if (name.empty() || name[0] == '/')
        return false;
    // Whole path parts are compared: "a..b" passes, while "a/../b" is refused although it would
    // stay inside.
    for (const fs::path& part : fs::path(name))
        if (part == "..")
            return false;
    return true;
}

// Makes the folders from target down to folder, listing each made.
bool MakeFolders(const fs::path& target, const fs::path& folder, std::string* output)
{
    fs::path at = target;
    for (const fs::path& part : folder.lexically_relative(target)) {
        // A folder equal to target gives ".", and one ending in a slash gives an empty last part;
        // neither names a folder to make.
        if (part.empty() || part == ".")
            continue;
        at /= part;
        std::error_code ec;
        if (fs::is_directory(at, ec))
            continue;
        // create_directory also returns false when the folder already exists, so the second look
        // decides.
        if (!fs::create_directory(at, ec) && !fs::is_directory(at))
            return false;
        if (output)
            *output += "   creating: " + at.string() + "/\n";
    }
    return true;
}

}  // namespace

// Returns 0 or kArchiveError. On a failure past the argument checks and the allocation, whatever
// is at zipPath is removed, so no half-written archive stays.
SInt32 MacZipItem(const std::string& workFolder, const std::string& item, const std::string& zipPath)
{
    if (item.empty() || zipPath.empty())
        return kArchiveError;
    const fs::path source = workFolder.empty() ? fs::path(item) : fs::path(workFolder) / item;
    std::string name = item;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    while (!name.empty() && name[0] == '/')
        name.erase(0, 1);   // archives hold relative names
    archive* a = archive_write_new();
    if (!a)
        return kArchiveError;
    bool ok = archive_write_set_format_zip(a) == ARCHIVE_OK && archive_write_open_filename(a, zipPath.c_str()) == ARCHIVE_OK;
    if (ok)
        ok = AddItem(a, source, name);
    // Closing writes the zip's central directory, so a failure here spoils the archive even when
    // each entry went in.
    if (archive_write_close(a) != ARCHIVE_OK)
        ok = false;
    archive_write_free(a);
    if (!ok) {
        std::error_code ec;
        fs::remove(zipPath, ec);
        return kArchiveError;
    }
    return 0;
}

// Stops at the first bad entry and returns kArchiveError; files extracted before it stay in the
// target. output may be null.
SInt32 MacUnzipArchive(const std::string& zipPath, const std::string& targetFolder, std::string* output)
{
    if (output)
        output->clear();
    if (zipPath.empty() || targetFolder.empty())
        return kArchiveError;
    // Only a regular file: a FIFO would keep the open waiting for its writer
    // and a device such as /dev/zero would be read without end.
    if (!FileUtils::CanOpen(IDFile(zipPath), 1))
        return kArchiveError;
    archive* in = archive_read_new();
    archive* out = archive_write_disk_new();
    if (!in || !out) {
        archive_read_free(in);
        archive_write_free(out);
        return kArchiveError;
    }
    archive_read_support_format_zip(in);
    // Each entry is written under its absolute path inside the target, made
    // below from a name checked first, so absolute paths cannot be refused
    // here; ".." and links out still are.
    archive_write_disk_set_options(out, ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                            ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_UNLINK);
    bool ok = archive_read_open_filename(in, zipPath.c_str(), 65536) == ARCHIVE_OK;
    if (output && ok)
        *output += "Archive:  " + zipPath + "\n";
    const fs::path target(targetFolder);
    std::error_code ec;
    if (ok && !fs::is_directory(target, ec))
        ok = fs::create_directories(target, ec);
    archive_entry* entry = nullptr;
    while (ok) {
        const int rc = archive_read_next_header(in, &entry);
        if (rc == ARCHIVE_EOF)
            break;
        if (rc != ARCHIVE_OK) {
            ok = false;
            break;
        }
        // A null name becomes an empty one, which IsSafeEntryName refuses.
        const std::string name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
        if (!IsSafeEntryName(name)) {
            ok = false;
            break;
        }
        const fs::path dest = (target / name).lexically_normal();
        const bool isFolder = archive_entry_filetype(entry) == AE_IFDIR;
        // For a file the parent folders are made, since an archive may hold "a/b.txt" without an
        // entry for "a/".
        if (!MakeFolders(target, isFolder ? dest : dest.parent_path(), output)) {
            ok = false;
            break;
        }
        if (isFolder)
            continue;
        if (output)
            *output += "  inflating: " + dest.string() + "\n";
        archive_entry_set_pathname(entry, dest.c_str());
        if (archive_write_header(out, entry) != ARCHIVE_OK) {
            ok = false;
            break;
        }
        const void* block;
        size_t size;
        la_int64_t offset;
        int r;
        // r ends as ARCHIVE_EOF only when the whole entry was read and written; a failed write
        // sets ARCHIVE_FATAL, so the one test below catches both sides.
        while ((r = archive_read_data_block(in, &block, &size, &offset)) == ARCHIVE_OK)
            if (archive_write_data_block(out, block, size, offset) != ARCHIVE_OK) {
                r = ARCHIVE_FATAL;
                break;
            }
        if (r != ARCHIVE_EOF || archive_write_finish_entry(out) != ARCHIVE_OK)
            ok = false;
    }
    archive_read_close(in);
    archive_read_free(in);
    archive_write_close(out);
    archive_write_free(out);
    return ok ? 0 : kArchiveError;
}
