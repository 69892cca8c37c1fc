// The VDP optimiser under the PPML driver: a job of three records with the
// optimiser on (modes 1 and 2). The page's static items reach the press as
// one reusable object, the optimiser's EPS, that every record uses; each
// record adds only its variable text. The job file passes xmllint and every
// object it names exists and has a box.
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

INSTANTIATE_TEST_SUITE_P(Modes, OptimizedPPMLJob, testing::Values(1, 2));

}  // namespace
