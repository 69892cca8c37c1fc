// The sample job as scripts/demo runs it: scripts/demo-base makes the base
// folder (the engine's record definitions, its settings with 2D bar codes
// on), vdphost runs samples/demo.jsx on a copy of samples/merge, and every
// page of the PDF it writes shows the QR Code of its record's URL, read by
// ZXingReader from a picture of that page's QR frame alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/TempFolder.h"
#include "tests/support/ToolRunner.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = VDP_SOURCE_DIR;
const fs::path kPlugIns = VDP_PLUGIN_DIR;
// The sample's QR frame on its page, in points from the top left.
constexpr int kQRLeft = 420, kQRTop = 420, kQRSide = 140;

class Symbol2DSampleJob : public ::testing::Test {
protected:
    void SetUp() override { root = test_support::FreshTestFolder("symbol2d-job"); }
    void TearDown() override { test_support::RemoveFolder(root); }
    fs::path root;
};

TEST_F(Symbol2DSampleJob, EveryPageOfTheDemosPDFShowsTheQRCodeOfItsRecordsURL)
{
    ASSERT_TRUE(test_support::HaveTool("ZXingReader") && test_support::HaveTool("pdftoppm") &&
                test_support::HaveTool("qpdf"));
    const std::string vdphost = (kPlugIns.parent_path() / "bin" / "vdphost").string();
    const fs::path base = root / "base";
    test_support::ToolRun run = test_support::RunToolCollecting(
        {(kSource / "scripts" / "demo-base").string(), vdphost, kPlugIns.string(), base.string()},
        test_support::ToolErrors::WithOutput, {{}, true});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const std::string prefs =
        test_support::ReadFileBytes(base / "Application Data" / "Tarnell" / "Config" / "Vellanix.prf");
    ASSERT_EQ(prefs.size(), 30876u);
    EXPECT_EQ(prefs[19911], 1) << "the engine's 2D bar-code setting";

    const fs::path job = root / "job", out = root / "out";
    fs::create_directories(job);
    fs::create_directories(out);
    fs::copy(kSource / "samples" / "merge", job / "merge", fs::copy_options::recursive);
    run = test_support::RunToolCollecting({vdphost, "--base", base.string(), "--plugins", kPlugIns.string(),
                                           "--timeout", "100", "run", (kSource / "samples" / "demo.jsx").string(),
                                           "OUT=" + out.string(), "SAMPLES=" + job.string()},
                                          test_support::ToolErrors::WithOutput, {{}, true});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const std::string pdf = (out / "catalog_1-36.pdf").string();
    std::string text;
    ASSERT_EQ(test_support::RunTool({"qpdf", "--show-npages", pdf}, &text), 0) << run.out;
    ASSERT_EQ(text, "36\n");

    // One picture per page: the frame and a quarter inch around it.
    const auto px = [](int pt) { return std::to_string(pt * 100 / 72); };
    for (int page = 1; page <= 36; ++page) {
        const std::string n = std::to_string(page);
        SCOPED_TRACE("page " + n);
        const std::string png = (root / ("qr-" + n)).string();
        ASSERT_EQ(test_support::RunToolCollecting({"pdftoppm", "-r", "100", "-gray", "-png", "-singlefile", "-f", n,
                                                   "-l", n, "-x", px(kQRLeft - 18), "-y", px(kQRTop - 18), "-W",
                                                   px(kQRSide + 36), "-H", px(kQRSide + 36), pdf, png})
                      .exitCode,
                  0);
        const test_support::ToolRun read =
            test_support::RunToolCollecting({"ZXingReader", "-format", "QRCode", png + ".png"});
        EXPECT_NE(read.out.find("Text:       \"https://example.com/p/" + std::to_string(100 + page) + "\"\n"),
                  std::string::npos)
            << read.out << read.err;
    }
}

}  // namespace
