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
#include "platform/sdk/IDocument.h"
#include "platform/sdk/InterfacePtr.h"
#include "tests/support/FixtureDocuments.h"
#include "tests/support/HostFixture.h"

namespace docops_test {

namespace fs = std::filesystem;

class DocumentOps : public test_support::BusStubsHost, public test_support::HostDocument {
protected:
    DocumentOps() : BusStubsHost("e8-docops") {}
    void SetUp() override;
    void TearDown() override;

    UID TextFrame(int32 page, const PMRect& bounds, const std::u16string& text = u"")
    {
        return host::CreateTextFrame(doc, Page(page), bounds, text);
    }

    // The rules stub's answer to page (2002) or frame (2001) rule queries:
    // "N=k,k;N=k" lists the objects with a rule and their action kinds.
    void SetRules(int32 request, const char* text) { setAnswer(kRulesModuleCode, request, {0, 0, text}); }
};

}  // namespace docops_test
