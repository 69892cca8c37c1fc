// The model plug-in (slugtags) loaded into the host stand-in on the virtual
// clock, with a fresh folder per test (the host's base folder is root/base),
// for the model's own tests (model_test) and for the engine's stores linked
// into a test, which reach the real frame tag data, document preferences and
// set-data command through the object model (tags_test).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "common/ModelInterfaces.h"
#include "platform/host/Documents.h"
#include "platform/host/Scripting.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IPageItemAdornmentList.h"
#include "tests/support/Blocks.h"
#include "tests/support/HostFixture.h"

namespace model_test {

namespace fs = std::filesystem;

using Bytes = std::vector<uchar>;

inline Ptr BlockOf(const Bytes& b) { return test_support::NewBlockWith(b.data(), b.size()); }

inline Bytes BytesOf(Ptr p)
{
    const std::string b = test_support::BlockBytes(p);
    return Bytes(b.begin(), b.end());
}

inline void PutBE32(Bytes& b, uint32 v)
{
    const std::string be = test_support::BigEndian32(v);
    b.insert(b.end(), be.begin(), be.end());
}

// A well-formed keyed blob holding the items in order.
inline Bytes KeyedBlob(const std::vector<std::pair<std::string, Bytes>>& items)
{
    std::string joined;
    for (const auto& [tag, data] : items)
        joined += test_support::KeyedBlobItem(tag, std::string(data.begin(), data.end()));
    const std::string blob = test_support::KeyedBlobOf(joined);
    return Bytes(blob.begin(), blob.end());
}

inline std::string Hex(const Bytes& b)
{
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    for (uchar c : b) {
        s.push_back(d[c >> 4]);
        s.push_back(d[c & 15]);
    }
    return s;
}

inline std::string ReadFile(const fs::path& p) { return test_support::ReadFileBytes(p); }

inline fs::path WriteFile(const fs::path& p, const std::string& text)
{
    test_support::WriteFileInFolders(p, text);
    return p;
}

// The host with slugtags only; the document preferences of a document.
class SlugTagsHost : public test_support::HostFixture {
protected:
    explicit SlugTagsHost(std::string prefix) : HostFixture(std::move(prefix)) {}
    void SetUp() override;

    static InterfacePtr<IVXCVDocPrefs> DocumentPrefs(const UIDRef& doc);
};

class ModelHost : public SlugTagsHost {
protected:
    ModelHost() : SlugTagsHost("slugtags") {}

    UIDRef NewDoc();
    UIDRef NewFrame(const UIDRef& doc, const std::u16string& text = u"");
    // Saves, closes and opens the document again; the new reference.
    UIDRef Reopen(const UIDRef& doc, const std::string& name = "doc.vdoc");

    static InterfacePtr<IVXCVFrameTagData> Tag(const UIDRef& item, int16 mode = kModelModeCorvane)
    {
        return InterfacePtr<IVXCVFrameTagData>(item, FrameTagDataIID(mode));
    }
    static bool HasAdornment(const UIDRef& item, ClassID cls);
    static int32 AdornmentCount(const UIDRef& item);
    static InterfacePtr<IVXCVDocPrefs> Prefs(const UIDRef& doc) { return DocumentPrefs(doc); }

    using ScriptRun = test_support::ScriptRun;
    // Runs a script text in this host; print() goes to out.
    ScriptRun Run(const std::string& text);

private:
    int fScripts = 0;
};

}  // namespace model_test

namespace tags_test {

namespace fs = std::filesystem;
using Bytes = std::string;

inline Bytes BE32(uint32 v) { return test_support::BigEndian32(v); }
inline Bytes Item(const char* tag, const Bytes& data) { return test_support::KeyedBlobItem(tag, data); }
inline Bytes Blob(const Bytes& items) { return test_support::KeyedBlobOf(items); }

using test_support::NewBlock;
using test_support::TakeBlock;

// The model host with a document holding one text frame; no Memory Manager
// block may be left behind once the documents are closed.
class ModelHost : public model_test::SlugTagsHost {
protected:
    ModelHost() : SlugTagsHost("m2-tags") {}
    void SetUp() override;
    void TearDown() override;

    InterfacePtr<IVXCVFrameTagData> TagData(int16 mode, UID item = kInvalidUID)
    {
        return InterfacePtr<IVXCVFrameTagData>(doc.db, item == kInvalidUID ? frame : item, FrameTagDataIID(mode));
    }
    InterfacePtr<IVXCVDocPrefs> DocPrefs(const UIDRef& d) { return DocumentPrefs(d); }

    // The stored blocks, as the model holds them.
    Bytes FrameBlob(int16 mode) { return TakeBlock(TagData(mode)->CopyBlob()); }
    Bytes DocumentBlob() { return TakeBlock(DocPrefs(doc)->GetDocBlob()); }

    UIDRef doc;
    UID frame = kInvalidUID;
    long liveBefore = 0;
};

}  // namespace tags_test
