// The JSON document file (format in DocumentFile.h).
#include "DocumentFile.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IDocumentInfo.h"

#include <rapidjson/document.h>
#include <rapidjson/filewritestream.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "PersistFields.h"
#include "platform/sdk/PMString.h"

namespace host {

namespace {

using rapidjson::Value;
using Alloc = rapidjson::Document::AllocatorType;

// The writer, the check in ParseDocument and DocumentFileHead share this string, so a change to it
// makes existing files read as "not a document file".
constexpr const char* kFormat = "vdphost-document";
// ParseDocument sets the next UID to the highest one used plus 1, which would wrap to 0 from this
// value, so an object holding it is refused.
constexpr UID kMaxUID = 0xFFFFFFFF;
// The reader accepts this exact number and has no conversion from others, so raising it alone
// shuts out files already written.
constexpr int kVersion = 1;
constexpr uint32 kOldLinkDataIID = 595;

// 595 gives "0x253". The longest result is ten characters plus the terminator, which fits the
// buffer.
std::string Hex(uint32 v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

// A number written as "0x..." or as a plain JSON number.
bool ReadID(const Value& v, uint32* out)
{
    // A negative number or a fraction fails this test, is not a string either, and is refused
    // below.
    if (v.IsUint()) {
        *out = v.GetUint();
        return true;
    }
    if (!v.IsString())
        return false;
    const std::string s = v.GetString();
    char* end = nullptr;
    // Base 0 takes the base from the prefix: "0x253" and "595" both give 595, while a leading zero
    // means octal, so "010" gives 8. Text left over after the digits makes *end nonzero and is
    // refused.
    const unsigned long n = std::strtoul(s.c_str(), &end, 0);
    if (s.empty() || !end || *end || n > 0xFFFFFFFFul)
        return false;
    *out = uint32(n);
    return true;
}

// Builds JSON values from fields.
class JsonWriterIO final : public FieldIO {
public:
    // The bottom of the stack is the root object that Take() hands out. BeginList and BeginItem
    // push a value, their End calls pop it, and a field goes into whatever is on top.
    explicit JsonWriterIO(Alloc& a) : fA(a) { fStack.emplace_back(rapidjson::kObjectType); }
    bool IsReading() const override { return false; }
    void Int32(const char* n, int32& v) override { Add(n, Value(v)); }
    void Bool(const char* n, bool& v) override { Add(n, Value(v)); }
    void Real(const char* n, PMReal& v) override
    {
        if (!std::isfinite(v))
            fLossy = true;   // JSON has no such number: the bytes go as base64
        // The 0.0 is a placeholder that does not reach a file: ReadableForm rejects the whole form
        // once fLossy is set, and WriteDocument then writes the raw bytes.
        Add(n, Value(std::isfinite(v) ? v : 0.0));
    }
    void Ref(const char* n, UID& v) override { Add(n, Value(v)); }
    void Text(const char* n, std::u16string& v) override
    {
        // Text that does not survive the trip through UTF-8 is caught by the byte comparison in
        // ReadableForm, not here.
        std::string s = Utf8(v);
        String(n, s);
    }
    // Copies the text into the pool because Text and Bytes pass a local string that is gone when
    // they return. The explicit size keeps embedded zero characters.
    void String(const char* n, std::string& v) override { Add(n, Value(v.c_str(), rapidjson::SizeType(v.size()), fA)); }
    void Bytes(const char* n, std::vector<uchar>& v) override
    {
        std::string b = Base64Encode(v);
        String(n, b);
    }
    // The count is ignored, since the array grows by one with each EndItem. Only the name's
    // pointer is kept, so it must stay valid until EndList.
    void BeginList(const char* n, int32&) override
    {
        fNames.push_back(n);
        fStack.emplace_back(rapidjson::kArrayType);
    }
    void BeginItem(int32) override { fStack.emplace_back(rapidjson::kObjectType); }
    void EndItem() override
    {
        // The item is moved out before its slot is popped; after the pop, the top of the stack is
        // the array that BeginList pushed, which receives it.
        Value item = std::move(fStack.back());
        fStack.pop_back();
        fStack.back().PushBack(item, fA);
    }
    void EndList() override
    {
        Value list = std::move(fStack.back());
        fStack.pop_back();
        // The name saved by BeginList is needed now because the finished list becomes a member of
        // the object beneath it. Nested lists close in reverse order, so the last name is the
        // right one.
        const char* n = fNames.back();
        fNames.pop_back();
        Add(n, std::move(list));
    }
    // UID lists read better as plain arrays of numbers.
    void RefList(const char* n, std::vector<UID>& v) override
    {
        Value a(rapidjson::kArrayType);
        for (UID u : v)
            a.PushBack(Value(u), fA);
        Add(n, std::move(a));
    }

    // Call it once, after each list and item is closed: the root is moved out and the writer holds
    // no usable object afterwards.
    Value Take() { return std::move(fStack.front()); }
    bool Lossy() const { return fLossy; }

private:
    static std::string Utf8(const std::u16string& s) { return PMString::FromUTF16(s).GetUTF8String(); }
    void Add(const char* n, Value&& v)
    {
        Value& top = fStack.back();
        // An array has no member names, so the name is dropped there. In an object the name is
        // copied into the pool, and the caller's string need not outlive the call.
        if (top.IsArray())
            top.PushBack(v, fA);
        else
            top.AddMember(Value(n, fA), v, fA);
    }
    Alloc& fA;
    std::vector<Value> fStack;
    std::vector<const char*> fNames;
    bool fLossy = false;
};

// Reads fields from a JSON object; a missing field keeps its default, a
// field of the wrong type is an error.
class JsonReaderIO final : public FieldIO {
public:
    // Holds pointers into the caller's JSON and copies nothing, so that value must outlive the
    // reader and stay unchanged while it is in use.
    explicit JsonReaderIO(const Value& obj) { fStack.push_back(&obj); }
    bool IsReading() const override { return true; }
    void Int32(const char* n, int32& v) override
    {
        // IsInt goes by how the number was stored and by its range: 3.0 and 3000000000 are both
        // errors here, not rounded or cut.
        if (const Value* x = Find(n, "a whole number", [](const Value& y) { return y.IsInt(); }))
            v = x->GetInt();
    }
    void Bool(const char* n, bool& v) override
    {
        if (const Value* x = Find(n, "true or false", [](const Value& y) { return y.IsBool(); }))
            v = x->GetBool();
    }
    void Real(const char* n, PMReal& v) override
    {
        // Whole numbers pass too, so a hand-edited 1 is as good as 1.0.
        if (const Value* x = Find(n, "a number", [](const Value& y) { return y.IsNumber(); }))
            v = x->GetDouble();
    }
    void Ref(const char* n, UID& v) override
    {
        if (const Value* x = Find(n, "a UID", [](const Value& y) { return y.IsUint(); }))
            v = x->GetUint();
    }
    void Text(const char* n, std::u16string& v) override
    {
        std::string s;
        bool present = false;
        ReadString(n, s, &present);
        // Assigned only when the field is there; otherwise the empty local string would wipe out
        // the default.
        if (present)
            v = PMString::FromUTF8(s).GetUTF16();
    }
    void String(const char* n, std::string& v) override
    {
        bool present = false;
        ReadString(n, v, &present);
    }
    void Bytes(const char* n, std::vector<uchar>& v) override
    {
        std::string s;
        bool present = false;
        ReadString(n, s, &present);
        if (present && !Base64Decode(s, &v))
            Fail(std::string("field '") + n + "' is not base64");
    }
    void BeginList(const char* n, int32& count) override
    {
        const Value* a = Find(n, "a list", [](const Value& y) { return y.IsArray(); });
        // A missing or mistyped list counts as 0 items, but its null pointer is still pushed so
        // that the pop in EndList stays balanced.
        count = a ? int32(a->Size()) : 0;
        fLists.push_back(a);
    }
    void BeginItem(int32 i) override
    {
        const Value* a = fLists.back();
        const Value* item = a && a->IsArray() && rapidjson::SizeType(i) < a->Size() ? &(*a)[rapidjson::SizeType(i)] : nullptr;
        if (!item || !item->IsObject()) {
            // The error is recorded and an empty object takes the element's place. The codec can
            // then go on reading, its fields keep their defaults, and EndItem has something to
            // pop.
            Fail("a list element is not an object");
            item = &fEmpty;
        }
        fStack.push_back(item);
    }
    void EndItem() override { fStack.pop_back(); }
    void EndList() override { fLists.pop_back(); }
    void RefList(const char* n, std::vector<UID>& v) override
    {
        const Value* a = Find(n, "a list of UIDs", [](const Value& y) { return y.IsArray(); });
        if (!a)
            return;
        // Cleared only once the array is known to exist, so a missing field leaves the caller's
        // list as it was.
        v.clear();
        for (const Value& x : a->GetArray()) {
            if (!x.IsUint()) {
                Fail(std::string("field '") + n + "' holds something that is not a UID");
                // The entries before the bad one stay in the list; the recorded error is what
                // tells the caller to discard the result.
                return;
            }
            v.push_back(x.GetUint());
        }
    }

    const std::string& Error() const { return fError; }

private:
    template <class Pred>
    const Value* Find(const char* n, const char* what, Pred ok)
    {
        // Returns null both for a missing field and for one of the wrong type. Only the second
        // records an error, which is how defaults and mistakes are told apart.
        const Value* obj = fStack.back();
        if (!obj->IsObject())
            return nullptr;
        auto it = obj->FindMember(n);
        if (it == obj->MemberEnd())
            return nullptr;
        if (!ok(it->value)) {
            Fail(std::string("field '") + n + "' is not " + what);
            return nullptr;
        }
        return &it->value;
    }
    void ReadString(const char* n, std::string& out, bool* present)
    {
        const Value* x = Find(n, "a string", [](const Value& y) { return y.IsString(); });
        *present = x != nullptr;
        // Copies by length, so a zero character inside the string does not cut it short.
        if (x)
            out.assign(x->GetString(), x->GetStringLength());
    }
    void Fail(const std::string& why)
    {
        // The first error is kept, because later ones may merely follow from it. Reading does not
        // stop, so callers must check Error() at the end.
        if (fError.empty())
            fError = why;
    }
    std::vector<const Value*> fStack;
    std::vector<const Value*> fLists;
    Value fEmpty{rapidjson::kObjectType};
    std::string fError;
};

// The readable form of one interface's bytes, when it turns back into the
// same bytes exactly.
bool ReadableForm(const FieldCodec& codec, const std::vector<uchar>& bytes, Alloc& a, Value* out)
{
    // Turns the bytes into fields, reads those fields back into bytes and compares. A codec that
    // drops or normalises anything therefore costs readability, not data: on false the caller
    // stores base64.
    JsonWriterIO w(a);
    if (!codec.toFields(bytes, w) || w.Lossy())
        return false;
    Value fields = w.Take();
    // The check reads the values in memory, not printed text. That reals also survive the text
    // depends on the full-precision flag in ParseDocument.
    JsonReaderIO r(fields);
    std::vector<uchar> again;
    if (!codec.fromFields(r, again) || !r.Error().empty() || again != bytes)
        return false;
    *out = std::move(fields);
    return true;
}

// A document file nests a few levels (objects, interfaces, fields, lists of
// records); anything far deeper is not one, and the tree walks that read it
// recurse.
constexpr int kMaxDepth = 64;

// Scans the raw text before any tree is built. 64 open brackets pass; the 65th returns true with
// its byte offset in *at. Mismatched brackets are left to the parser.
bool NestsTooDeeply(const std::string& json, size_t* at)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        // Brackets inside strings do not count. The character after a backslash is skipped, so the
        // escaped quote in "a\"{" does not end the string and expose the brace.
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) {
                *at = i;
                return true;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace

namespace {

// Written as it goes: only one interface's readable fields are ever held as
// JSON values, in a pool that is emptied after each object.
template <class Out>
void WriteDocument(Database& db, Out& out)
{
    rapidjson::PrettyWriter<Out> w(out);
    w.SetIndent(' ', 2);
    // The allocator uses this 64 KB block first and takes more memory from the heap when an object
    // needs it. The block must outlive the allocator, hence its declaration first.
    std::vector<char> pool(size_t(1) << 16);
    Alloc a(pool.data(), pool.size());
    w.StartObject();
    // "format" must stay the first member, and the indent must stay at 2, or DocumentFileHead no
    // longer matches what is written.
    w.Key("format");
    w.String(kFormat);
    w.Key("version");
    w.Int(kVersion);
    w.Key("root");
    w.Uint(db.GetRootUID());
    w.Key("nextUID");
    w.Uint(db.GetNextUID());
    w.Key("objects");
    w.StartArray();
    for (UID uid : db.UIDs()) {
        const ObjectState s = db.CaptureState(uid);
        w.StartObject();
        w.Key("uid");
        w.Uint(uid);
        w.Key("class");
        w.String(Hex(s.cls.v).c_str());
        w.Key("interfaces");
        w.StartArray();
        for (const auto& [iid, stored] : s.data) {
            w.StartObject();
            w.Key("iid");
            w.String(Hex(iid.v).c_str());
            w.Key("impl");
            w.String(Hex(stored.impl.v).c_str());
            Value fields;
            // The codec is chosen by implementation, not by interface ID, because the
            // implementation decides the layout of the bytes. ParseDocument looks it up the same
            // way.
            const FieldCodec* codec = FindFieldCodec(stored.impl);
            if (codec && ReadableForm(*codec, stored.bytes, a, &fields)) {
                // The codec's name is the member name that ParseDocument looks for, so renaming a
                // codec makes files that use the old name unreadable.
                w.Key(codec->name);
                fields.Accept(w);
            } else {
                w.Key("bytes");
                w.String(Base64Encode(stored.bytes).c_str());
            }
            w.EndObject();
        }
        w.EndArray();
        w.EndObject();
        // Nothing points into the pool here: each Value lived inside the interface loop and its
        // text has already gone to the writer.
        a.Clear();
    }
    w.EndArray();
    w.EndObject();
    out.Put('\n');
}

}  // namespace

// Yields an opening brace, a newline, two spaces and the format member up to its closing quote,
// without the comma that follows.
std::string DocumentFileHead()
{
    // As the pretty writer lays out the first member.
    return std::string("{\n  \"format\": \"") + kFormat + "\"";
}

std::string SerializeDocument(Database& db)
{
    rapidjson::StringBuffer buf;
    WriteDocument(db, buf);
    // Taken with its size, which saves a scan for the terminator.
    return std::string(buf.GetString(), buf.GetSize());
}

// Everything is built in a local DocumentContents and moved to *out at the very end, so a failed
// parse leaves the caller's contents as they were. A null why is allowed.
bool ParseDocument(const std::string& json, DocumentContents* out, std::string* why)
{
    auto fail = [&](const std::string& w) {
        if (why)
            *why = w;
        return false;
    };
    size_t deepAt = 0;
    // Must come before the parse: parsing itself is iterative, but later walks over the tree are
    // not.
    if (NestsTooDeeply(json, &deepAt))
        return fail("not a document file: it nests deeper than " + std::to_string(kMaxDepth) + " levels (at byte " +
                    std::to_string(deepAt) + ")");
    // Iterative: no nesting can exhaust the stack.
    rapidjson::Document doc;
    // Full precision makes a printed real come back as the same double, which the default faster
    // conversion does not promise.
    doc.Parse<rapidjson::kParseFullPrecisionFlag | rapidjson::kParseIterativeFlag>(json.c_str(), json.size());
    if (doc.HasParseError())
        return fail("not a document file: it is not JSON (at byte " + std::to_string(doc.GetErrorOffset()) + ")");
    // The order of the tests matters: RapidJSON's operator[] asserts on a missing member, so
    // HasMember has to come first here and below.
    if (!doc.IsObject() || !doc.HasMember("format") || !doc["format"].IsString() ||
        std::string(doc["format"].GetString()) != kFormat)
        return fail("not a document file");
    if (!doc.HasMember("version") || !doc["version"].IsInt() || doc["version"].GetInt() != kVersion)
        return fail("a document file of another version");
    if (!doc.HasMember("objects") || !doc["objects"].IsArray())
        return fail("the document file has no object list");
    DocumentContents c;
    UID maxUID = 0;
    for (const Value& obj : doc["objects"].GetArray()) {
        // UID 0 is refused, as is a negative or fractional number.
        if (!obj.IsObject() || !obj.HasMember("uid") || !obj["uid"].IsUint() || obj["uid"].GetUint() == 0)
            return fail("an object without a valid UID");
        const UID uid = obj["uid"].GetUint();
        const std::string where = "object " + std::to_string(uid);
        if (uid == kMaxUID)
            return fail(where + ": the UID is at the top of the range, leaving none for new objects");
        uint32 cls = 0;
        if (!obj.HasMember("class") || !ReadID(obj["class"], &cls) || cls == 0)
            return fail(where + ": no valid class");
        if (c.objects.count(uid))
            return fail(where + ": the UID is used twice");
        ObjectState s;
        s.exists = true;
        s.cls = cls;
        // The list may be missing, which gives an object with a class and no interfaces.
        if (obj.HasMember("interfaces")) {
            if (!obj["interfaces"].IsArray())
                return fail(where + ": the interface list is not a list");
            for (const Value& e : obj["interfaces"].GetArray()) {
                uint32 iid = 0, impl = 0;
                if (!e.IsObject() || !e.HasMember("iid") || !ReadID(e["iid"], &iid) || !e.HasMember("impl") ||
                    !ReadID(e["impl"], &impl))
                    return fail(where + ": an interface without a valid iid and impl");
                // Files written before the placed file's interface left 595
                // (now the document update service) name it by its old number.
                if (iid == kOldLinkDataIID && impl == kLinkDataImpl.v)
                    iid = IID_ILINKDATA.v;
                const std::string at = where + " interface " + Hex(iid);
                StoredImpl stored{impl, {}};
                const FieldCodec* codec = FindFieldCodec(impl);
                // If an entry has both bytes and readable fields, the bytes win. They need no
                // codec, so an interface of an unknown implementation still loads.
                if (e.HasMember("bytes")) {
                    if (!e["bytes"].IsString() || !Base64Decode(e["bytes"].GetString(), &stored.bytes))
                        return fail(at + ": the bytes are not base64");
                } else if (codec && e.HasMember(codec->name) && e[codec->name].IsObject()) {
                    // Rebuilds the stored bytes from the fields. Missing fields take their
                    // defaults, while a mistyped one fails the whole document with the object and
                    // interface named.
                    JsonReaderIO r(e[codec->name]);
                    codec->fromFields(r, stored.bytes);
                    if (!r.Error().empty())
                        return fail(at + ": " + r.Error());
                } else {
                    return fail(at + ": neither bytes nor " + (codec ? std::string("'") + codec->name + "' fields" : "known fields"));
                }
                // Tested after the renumbering above, so a link-data entry under 595 and another
                // under the new ID in one object count as duplicates.
                if (s.data.count(iid))
                    return fail(at + ": listed twice");
                s.data.emplace(iid, std::move(stored));
            }
        }
        maxUID = std::max(maxUID, uid);
        c.objects.emplace(uid, std::move(s));
    }
    // The root must be one of the objects just read, so a document with an empty object list is
    // refused here.
    if (!doc.HasMember("root") || !doc["root"].IsUint() || !c.objects.count(doc["root"].GetUint()))
        return fail("the document file names no root object among its objects");
    c.root = doc["root"].GetUint();
    // With objects 1, 5 and 9 this is 10. The stored nextUID can only raise it: 20 gives 20,
    // keeping unused the UIDs of deleted objects, while 7 still gives 10.
    c.nextUID = maxUID + 1;
    if (doc.HasMember("nextUID")) {
        if (!doc["nextUID"].IsUint())
            return fail("nextUID is not a number");
        c.nextUID = std::max<uint32>(c.nextUID, doc["nextUID"].GetUint());
    }
    *out = std::move(c);
    return true;
}

namespace {

std::string SavingPath(const std::string& path)
{
    // The temporary file sits beside the target, so both are on one file system, which rename()
    // needs.
    return path + ".saving";
}

// What a save left behind when it was killed before its rename. A link by
// that name goes too, never followed; a folder is someone's and stays.
void RemoveLeftoverSaving(const std::string& path)
{
    struct stat st;
    const std::string temp = SavingPath(path);
    // lstat looks at the link itself where stat would look at its target, and unlink likewise
    // removes just the link.
    if (lstat(temp.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        unlink(temp.c_str());
}

}  // namespace

// Writes a complete file under the temporary name and renames it over the target as the last step.
// Until then the old document is untouched, and a failure after the temporary file is created
// removes that file.
bool WriteDocumentFile(Database& db, const IDFile& file, std::string* why)
{
    const std::string path = file.GetPath();
    const std::string temp = SavingPath(path);
    auto fail = [&](const std::string& w) {
        if (why)
            *why = w;
        return false;
    };
    // The replacement takes the old file's mode and owner; a new file gets
    // what a created file gets.
    struct stat old;
    const bool replacing = stat(path.c_str(), &old) == 0;
    if (replacing && S_ISDIR(old.st_mode))
        return fail(path + " is a folder, not a document");
    // Checked on the mode bits too: the rename would replace a read-only file
    // whatever its bits, and root passes every access test.
    if (replacing && (access(path.c_str(), W_OK) != 0 || (old.st_mode & 0222) == 0))
        return fail("cannot write " + path + ": it is read-only");
    mode_t mode = 0;
    if (replacing) {
        // Drops the file-type bits and keeps permissions, set-id and sticky bits: 0100644 becomes
        // 0644.
        mode = old.st_mode & 07777;
    } else {
        // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives
        // a new file 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    // Has to precede the open, because O_EXCL fails on a name that exists and one killed save
    // would block the next.
    RemoveLeftoverSaving(path);
    // 0600 until written, so no one reads a private document meanwhile.
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail("cannot write " + path + ": " + std::strerror(errno));
    // On success the stream owns the descriptor and fclose closes it; only when fdopen fails must
    // it be closed by hand.
    FILE* out = fdopen(fd, "wb");
    if (!out) {
        close(fd);
        unlink(temp.c_str());
        return fail("cannot write " + path);
    }
    std::vector<char> buffer(size_t(1) << 16);
    rapidjson::FileWriteStream stream(out, buffer.data(), buffer.size());
    WriteDocument(db, stream);
    // Two buffers have to be emptied in order, RapidJSON's into the FILE and then the FILE's into
    // the kernel, before fsync can push the data to disk.
    stream.Flush();
    // RapidJSON does not report a short write, so ferror is what reveals one from earlier in the
    // document, such as on a full disk.
    bool written = std::fflush(out) == 0 && !std::ferror(out);
    if (written && replacing && (old.st_uid != geteuid() || old.st_gid != getegid())) {
        // Only root can give the file away; anyone can keep its group when a member.
        if (fchown(fd, old.st_uid, old.st_gid) != 0)
            (void)!fchown(fd, uid_t(-1), old.st_gid);
    }
    // After the chown, which clears set-id bits.
    written = written && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    // fclose stands first so that it runs even after a failure; with the operands swapped, a
    // failed write would leave the file open.
    written = std::fclose(out) == 0 && written;
    if (!written) {
        unlink(temp.c_str());
        return fail("cannot write " + path);
    }
    // The file's Mac type and creator stay with it through the new write.
    uint32 macType = 0, creator = 0;
    // Done on the temporary file, so the document already carries its type when it appears under
    // its real name.
    if (FileTypeUtils::GetMacTypeAndCreator(file, &macType, &creator))
        FileTypeUtils::SetMacTypeAndCreator(IDFile(temp), macType, creator);
    // Replaces the old file in one step: another process opening the path finds either the old
    // document or the whole new one.
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return fail("cannot write " + path);
    }
    return true;
}

bool ReadDocumentFile(const IDFile& file, DocumentContents* out, std::string* why)
{
    const std::string path = file.GetPath();
    auto fail = [&](const std::string& w) {
        if (why)
            *why = w;
        return false;
    };
    std::error_code ec;
    // The error_code form reports a failure without throwing. If the status cannot be read for
    // another reason, such as permissions, the open below fails and supplies the message.
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    if (st.type() == std::filesystem::file_type::not_found)
        return fail(path + " does not exist");
    if (st.type() == std::filesystem::file_type::directory)
        return fail(path + " is a folder, not a document");
    // Pipes and devices are turned away before the open, which could otherwise wait on them
    // without end.
    if (!ec && st.type() != std::filesystem::file_type::regular)
        return fail(path + " is not a document file");
    RemoveLeftoverSaving(path);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail("cannot read " + path + ": " + std::strerror(errno));
    std::ostringstream ss;
    ss << in.rdbuf();
    // An empty file is not an error here; it gives an empty string, which the parser refuses as
    // not JSON.
    if (in.bad())
        return fail("cannot read " + path);
    std::string reason;
    // The reason's opening words decide how it is joined to the path, so rewording "not a document
    // file" in ParseDocument changes the message built here.
    if (!ParseDocument(ss.str(), out, &reason)) {
        // "x is not a document file: ...", "x: object 5: ..."
        const bool notOne = reason.rfind("not a document file", 0) == 0;
        return fail(path + (notOne ? " is " : ": ") + reason);
    }
    return true;
}

// --- Base64 ---------------------------------------------------------------------

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// The inverse of kAlphabet, so the ranges must keep its order. '=' gives -1 as well; Base64Decode
// handles padding before it asks.
int Sextet(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

std::string Base64Encode(const std::vector<uchar>& bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Packs up to three bytes into 24 bits, with zeros for missing ones. The two bytes 4D 61
        // give 0x4D6100, whose sextets 19, 22 and 4 become "TWE", and '=' stands for the missing
        // third byte.
        const uint32 n = uint32(bytes[i]) << 16 | (i + 1 < bytes.size() ? uint32(bytes[i + 1]) << 8 : 0) |
                         (i + 2 < bytes.size() ? uint32(bytes[i + 2]) : 0);
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=');
        out.push_back(i + 2 < bytes.size() ? kAlphabet[n & 63] : '=');
    }
    return out;
}

bool Base64Decode(const std::string& text, std::vector<uchar>* bytes)
{
    // Unpadded text and line breaks are refused. Empty text passes and decodes to no bytes.
    if (text.size() % 4)
        return false;
    std::vector<uchar> out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int s[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char ch = text[i + size_t(k)];
            // Padding is accepted only as the third or fourth character of the last group, so
            // "TQ==" is valid and "T===" is not.
            if (ch == '=' && last && k >= 2) {
                s[k] = 0;
                ++pad;
            } else if (pad || (s[k] = Sextet(ch)) < 0) {
                // Also reached by a character after padding, as in "TQ=A". *bytes has not been
                // touched yet.
                return false;
            }
        }
        const uint32 n = uint32(s[0]) << 18 | uint32(s[1]) << 12 | uint32(s[2]) << 6 | uint32(s[3]);
        out.push_back(uchar(n >> 16));
        // Each '=' removes one byte from the end: "TWE=" gives 4D 61, and "TQ==" gives 4D alone.
        if (pad < 2)
            out.push_back(uchar(n >> 8));
        if (pad < 1)
            out.push_back(uchar(n));
    }
    *bytes = std::move(out);
    return true;
}

}  // namespace host
