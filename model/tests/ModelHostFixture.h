// The model plug-in loaded into the host stand-in on the virtual clock, with
// a fresh folder per test, and the helpers its tests share: documents and
// frames, blobs as bytes, keyed blobs, and scripts run in the same host.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/ModelInterfaces.h"
#include "platform/host/Documents.h"
#include "platform/host/Host.h"
#include "platform/host/Scripting.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IPageItemAdornmentList.h"

namespace model_test {

namespace fs = std::filesystem;

using Bytes = std::vector<uchar>;

inline Ptr BlockOf(const Bytes& b)
{
    Ptr p = NewPtr(Size(b.size()));
    if (p && !b.empty())
        std::memcpy(p, b.data(), b.size());
    return p;
}

inline Bytes BytesOf(Ptr p)
{
    if (!p)
        return {};
    const auto* u = reinterpret_cast<const uchar*>(p);
    return Bytes(u, u + GetPtrSize(p));
}

inline void PutBE32(Bytes& b, uint32 v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uchar(v >> s));
}

// A well-formed keyed blob holding the items in order.
inline Bytes KeyedBlob(const std::vector<std::pair<std::string, Bytes>>& items)
{
    Bytes body;
    for (const auto& [tag, data] : items) {
        PutBE32(body, uint32(data.size()));
        body.insert(body.end(), tag.begin(), tag.end());
        body.insert(body.end(), data.begin(), data.end());
    }
    Bytes out;
    PutBE32(out, uint32(body.size()));
    PutBE32(out, 1);
    out.insert(out.end(), body.begin(), body.end());
    return out;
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

inline std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline fs::path WriteFile(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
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
        root = fs::temp_directory_path() / ("slugtags-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(root);
        fs::create_directories(root);
        AlertLog::SetEchoToStderr(false);
        AlertLog::Clear();
        HostConfig config;
        config.base = (root / "base").string();
        config.pluginFolders = {VDP_PLUGIN_DIR};
        config.onlyPlugIns = {"slugtags.so"};
        config.virtualClock = true;
        std::string error;
        ASSERT_TRUE(host.Start(config, &error)) << error;
        macmem::FailAllocations(0, 0);
        ErrorUtils::PMResetGlobalErrorCode();
    }

    void TearDown() override
    {
        macmem::FailAllocations(0, 0);
        host::CloseAllDocuments();
        host.Stop();
        AlertLog::Clear();
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    UIDRef NewDoc()
    {
        UIDRef doc;
        std::string why;
        EXPECT_EQ(host::NewDocument(&doc, {}, &why), kSuccess) << why;
        return doc;
    }
    UIDRef NewFrame(const UIDRef& doc, const std::u16string& text = u"")
    {
        const UID page = host::PageUID(doc, 0);
        return UIDRef(doc.db, text.empty() ? host::CreateGraphicFrame(doc, page, PMRect(10, 10, 100, 100))
                                           : host::CreateTextFrame(doc, page, PMRect(10, 10, 300, 200), text));
    }
    // Saves, closes and opens the document again; the new reference.
    UIDRef Reopen(const UIDRef& doc, const std::string& name = "doc.vdoc")
    {
        const IDFile file((root / name).string());
        EXPECT_EQ(host::SaveDocumentAs(doc, file), kSuccess);
        EXPECT_EQ(host::CloseDocument(doc), kSuccess);
        UIDRef again;
        std::string why;
        EXPECT_EQ(host::OpenDocument(file, &again, &why), kSuccess) << why;
        return again;
    }

    static InterfacePtr<IVXCVFrameTagData> Tag(const UIDRef& item, int16 mode = kModelModeCorvane)
    {
        return InterfacePtr<IVXCVFrameTagData>(item, FrameTagDataIID(mode));
    }
    static bool HasAdornment(const UIDRef& item, ClassID cls)
    {
        InterfacePtr<IPageItemAdornmentList> list(item, IID_IPAGEITEMADORNMENTLIST);
        return list && list->HasAdornment(cls);
    }
    static int32 AdornmentCount(const UIDRef& item)
    {
        InterfacePtr<IPageItemAdornmentList> list(item, IID_IPAGEITEMADORNMENTLIST);
        return list ? list->GetAdornmentCount() : -1;
    }
    static InterfacePtr<IVXCVDocPrefs> Prefs(const UIDRef& doc)
    {
        InterfacePtr<IDocument> d(doc, IID_IDOCUMENT);
        return d ? InterfacePtr<IVXCVDocPrefs>(d->GetDocWorkSpace(), IID_IVXCVDOCPREFS) : InterfacePtr<IVXCVDocPrefs>();
    }

    struct ScriptRun {
        bool ok = false;
        std::string out;
        std::string error;
    };
    // Runs a script text in this host; print() goes to out.
    ScriptRun Run(const std::string& text)
    {
        const fs::path file = WriteFile(root / ("script" + std::to_string(++fScripts) + ".jsx"), text);
        ScriptRun r;
        testing::internal::CaptureStdout();
        r.ok = host::RunScriptFile(file.string(), {}, &r.error);
        r.out = testing::internal::GetCapturedStdout();
        return r;
    }

    fs::path root;
    Host host;

private:
    int fScripts = 0;
};

}  // namespace model_test
