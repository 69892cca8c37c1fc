// The host stand-in started in the test's own process with the model plug-in
// (slugtags) only, so that the engine's stores linked into the test reach the
// real frame tag data, document preferences and set-data command through
// the object model. A fresh folder per test; the virtual clock; a document
// with one text frame; no Memory Manager block left behind.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "common/ModelInterfaces.h"
#include "platform/host/Documents.h"
#include "platform/host/Host.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/IDocument.h"

namespace tags_test {

namespace fs = std::filesystem;
using Bytes = std::string;

inline Bytes BE32(uint32 v) { return Bytes{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
inline Bytes Item(const char* tag, const Bytes& data) { return BE32(uint32(data.size())) + tag + data; }
inline Bytes Blob(const Bytes& items) { return BE32(uint32(items.size())) + BE32(1) + items; }

inline Ptr NewBlock(const Bytes& bytes)
{
    Ptr p = NewPtr(Size(bytes.size()));
    if (p && !bytes.empty())
        std::memcpy(p, bytes.data(), bytes.size());
    return p;
}

// The bytes of a block, which the caller hands over ("<none>" for null).
inline Bytes Take(Ptr p)
{
    if (!p)
        return "<none>";
    Bytes b(p, size_t(GetPtrSize(p)));
    DisposePtr(p);
    return b;
}

class ModelHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        root = fs::temp_directory_path() / ("m2-tags-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(root);
        fs::create_directories(root);
        AlertLog::SetEchoToStderr(false);
        AlertLog::Clear();

        HostConfig config;
        config.base = root.string();
        config.pluginFolders = {VDP_PLUGIN_DIR};
        config.onlyPlugIns = {"slugtags.so"};
        config.virtualClock = true;
        std::string error;
        ASSERT_TRUE(host.Start(config, &error)) << error;
        ASSERT_EQ(host.PlugIns().size(), 1u) << "slugtags.so is not built";

        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
        frame = host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(36, 36, 300, 200), u"Hello");
        ASSERT_NE(frame, kInvalidUID);
        liveBefore = macmem::LiveBlocks();
    }

    void TearDown() override
    {
        macmem::FailAllocations(0, 0);
        // The documents' blocks go with them.
        host::CloseAllDocuments();
        EXPECT_EQ(macmem::LiveBlocks(), liveBefore);
        host.Stop();
        AlertLog::Clear();
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    InterfacePtr<IVXCVFrameTagData> TagData(int16 mode, UID item = kInvalidUID)
    {
        return InterfacePtr<IVXCVFrameTagData>(doc.db, item == kInvalidUID ? frame : item, FrameTagDataIID(mode));
    }

    InterfacePtr<IVXCVDocPrefs> DocPrefs(const UIDRef& d)
    {
        InterfacePtr<IDocument> document(d.db, d.uid, IID_IDOCUMENT);
        return document ? InterfacePtr<IVXCVDocPrefs>(document->GetDocWorkSpace(), IID_IVXCVDOCPREFS)
                        : InterfacePtr<IVXCVDocPrefs>();
    }

    // The stored blocks, as the model holds them.
    Bytes FrameBlob(int16 mode) { return Take(TagData(mode)->CopyBlob()); }
    Bytes DocumentBlob() { return Take(DocPrefs(doc)->GetDocBlob()); }

    fs::path root;
    Host host;
    UIDRef doc;
    UID frame = kInvalidUID;
    long liveBefore = 0;
};

}  // namespace tags_test
