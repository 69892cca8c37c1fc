// The host stand-in in the test's own process with the model plug-in (page
// items' keyed blobs) and the busstubs receivers (the rules plug-in's page
// and frame rules), a fresh folder per test and one new document of three
// pages, for the engine's document operations linked into the test.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/ModuleBus.h"
#include "platform/host/Documents.h"
#include "platform/host/Host.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/InterfacePtr.h"
#include "tests/plugins/BusStubs.h"

namespace docops_test {

namespace fs = std::filesystem;

class DocumentOps : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        root = fs::temp_directory_path() / ("e8-docops-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(root);
        fs::create_directories(root);
        AlertLog::SetEchoToStderr(false);
        AlertLog::Clear();
        ErrorUtils::PMResetGlobalErrorCode();
        HostConfig config;
        config.base = root.string();
        config.pluginFolders = {VDP_PLUGIN_DIR, VDP_TEST_PLUGIN_DIR};
        config.onlyPlugIns = {"slugtags.so", "busstubs.so"};
        config.virtualClock = true;
        std::string error;
        ASSERT_TRUE(host.Start(config, &error)) << error;
        ASSERT_EQ(host.PlugIns().size(), 2u) << "slugtags.so and busstubs.so are needed";
        for (const LoadedPlugIn& p : host.PlugIns())
            if (fs::path(p.path).filename() == "busstubs.so") {
                setAnswer = reinterpret_cast<BusStubsSetAnswerFn>(dlsym(p.handle, "BusStubsSetAnswer"));
                auto reset = reinterpret_cast<BusStubsResetFn>(dlsym(p.handle, "BusStubsReset"));
                ASSERT_TRUE(setAnswer && reset);
                reset();
            }
        host::NewDocumentOptions options;
        options.pageCount = 3;
        ASSERT_EQ(host::NewDocument(&doc, options), kSuccess);
        db = doc.db;
        document = InterfacePtr<IDocument>(host::QueryDocument(doc));
        ASSERT_TRUE(document);
    }

    void TearDown() override
    {
        document = InterfacePtr<IDocument>();
        host::CloseAllDocuments();
        host.Stop();
        AlertLog::Clear();
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    UID Page(int32 index) const { return host::PageUID(doc, index); }
    UID TextFrame(int32 page, const PMRect& bounds, const std::u16string& text = u"")
    {
        return host::CreateTextFrame(doc, Page(page), bounds, text);
    }

    // The rules stub's answer to page (2002) or frame (2001) rule queries:
    // "N=k,k;N=k" lists the objects with a rule and their action kinds.
    void SetRules(int32 request, const char* text) { setAnswer(kRulesModuleCode, request, {0, 0, text}); }

    fs::path root;
    Host host;
    UIDRef doc;
    IDataBase* db = nullptr;
    InterfacePtr<IDocument> document;
    BusStubsSetAnswerFn setAnswer = nullptr;
};

}  // namespace docops_test
