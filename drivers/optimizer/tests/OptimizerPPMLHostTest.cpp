// The VDP optimiser under the PPML driver: a job of three records with the
// optimiser on (modes 1 and 2). The page's static items reach the press as
// one reusable object, the optimiser's EPS, that every record uses; each
// record adds only its variable text. The job file passes xmllint and every
// object it names exists and has a box. Under the VPS driver the same EPS is
// the job's one global element.
#include <regex>

#include "drivers/ppml/tests/ReuseDriverHost.h"

using namespace reuse_test;

namespace {

class OptimizedPPMLJob : public ReuseDriverJobHost, public testing::WithParamInterface<int32> {
protected:
    std::string EPSText(const fs::path& eps)
    {
        const fs::path pdf = root / (eps.stem().string() + ".pdf");
        int status = -1;
        Tool({"ps2pdf", "-dEPSCrop", eps.string(), pdf.string()}, &status);
        EXPECT_EQ(status, 0);
        return Tool({"pdftotext", pdf.string(), "-"});
    }
};

TEST_P(OptimizedPPMLJob, StaticRunsBecomeOneReusableObjectForEveryRecord)
{
    JobOptions options;
    options.zip = 0;
    options.optimizerMode = GetParam();
    RunJob("ppmlwriter.so", kPPMLDriverModuleCode, options);
    const std::vector<fs::path> files = Files(".ppml");
    ASSERT_EQ(files.size(), 1u) << Story();
    const std::string xml = FileBytes(files[0]);
    int status = -1;
    EXPECT_EQ(Tool({"xmllint", "--noout", "--nonet", files[0].string()}, &status), "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Count(xml, "<DOCUMENT Label=\"Mailer (Document "), 3u) << xml;
    EXPECT_EQ(Count(xml, "<REUSABLE_OBJECT>"), 1u) << xml;
    EXPECT_EQ(Count(xml, "<OCCURRENCE_REF Ref="), 3u) << xml;

    // The reusable object first, then one inline object per record.
    const std::regex src("Src=\"([^\"]+)\"");
    std::vector<fs::path> objects;
    for (std::sregex_iterator m(xml.begin(), xml.end(), src), end; m != end; ++m) {
        const fs::path object = files[0].parent_path() / (*m)[1].str();
        ASSERT_TRUE(fs::exists(object)) << object;
        EXPECT_NE(Tool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=bbox", object.string()})
                      .find("%%BoundingBox:"),
                  std::string::npos)
            << object;
        objects.push_back(object);
    }
    ASSERT_EQ(objects.size(), 1u + 3u) << xml;
    const std::string shared = EPSText(objects[0]);
    EXPECT_NE(shared.find("Static"), std::string::npos) << shared;
    EXPECT_EQ(shared.find("r0"), std::string::npos) << shared;
    for (size_t k = 1; k < objects.size(); ++k) {
        const std::string own = EPSText(objects[k]);
        EXPECT_NE(own.find("r0" + std::to_string(k)), std::string::npos) << own;
        EXPECT_EQ(own.find("Static"), std::string::npos) << own;
    }
}

// The same job through the VPS driver: the optimiser's EPS is the one global
// element, defined before the first booklet and placed in every booklet;
// each booklet defines and places its own local element for its record.
TEST_P(OptimizedPPMLJob, VPSDefinesTheStaticRunOnceAsAGlobalElement)
{
    JobOptions options;
    options.zip = 0;
    options.optimizerMode = GetParam();
    options.lineFeed = 3;   // LF
    RunJob("vpswriter.so", kVPSDriverModuleCode, options);
    const std::vector<fs::path> files = Files(".vps");
    ASSERT_EQ(files.size(), 1u) << Story();
    const std::string job = FileBytes(files[0]);
    const size_t firstBooklet = job.find(" startbooklet\n");
    ASSERT_NE(firstBooklet, std::string::npos) << job;
    EXPECT_EQ(Count(job, " startbooklet\n"), 3u) << job;

    const std::regex element("\n/(\\S+) <<\n/BBox \\[[^\\]]*\\]\n/F \\(([^)]+)\\)\n(/Type /Local\n)?>> defineelement");
    std::vector<std::pair<std::string, fs::path>> globals, locals;
    for (std::sregex_iterator m(job.begin(), job.end(), element), end; m != end; ++m) {
        const bool local = (*m)[3].matched;
        EXPECT_EQ(local, size_t(m->position()) > firstBooklet) << (*m)[1];
        (local ? locals : globals).emplace_back((*m)[1].str(), files[0].parent_path() / (*m)[2].str());
    }
    ASSERT_EQ(globals.size(), 1u) << job;
    ASSERT_EQ(locals.size(), 3u) << job;
    EXPECT_EQ(Count(job, " /" + globals[0].first + " placeelement\n"), 3u) << job;
    for (const auto& [name, file] : locals)
        EXPECT_EQ(Count(job, " /" + name + " placeelement\n"), 1u) << job;

    for (const auto& [name, file] : globals) {
        ASSERT_TRUE(fs::exists(file)) << file;
        EXPECT_NE(Tool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=bbox", file.string()})
                      .find("%%BoundingBox:"),
                  std::string::npos)
            << file;
        const std::string shared = EPSText(file);
        EXPECT_NE(shared.find("Static"), std::string::npos) << shared;
        EXPECT_EQ(shared.find("r0"), std::string::npos) << shared;
    }
    for (size_t k = 0; k < locals.size(); ++k) {
        const std::string own = EPSText(locals[k].second);
        EXPECT_NE(own.find("r0" + std::to_string(k + 1)), std::string::npos) << own;
        EXPECT_EQ(own.find("Static"), std::string::npos) << own;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, OptimizedPPMLJob, testing::Values(1, 2));

}  // namespace
