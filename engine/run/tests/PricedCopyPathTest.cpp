// Where a priced batch file's copy is saved: the suffix before the last '.'
// of the file's name, never of a folder's, at the end of a name without one;
// no copy path for an empty suffix, which would overwrite the source.
#include <gtest/gtest.h>

#include "engine/run/PriceJobs.h"
#include "tests/support/PascalStrings.h"

namespace {

TEST(PricedCopyPath, SuffixGoesBeforeTheNamesExtension)
{
    const struct {
        const char* source;
        const char* suffix;
        const char* copy;   // null: refused
    } cases[] = {
        {"/a/b/x.vdoc", "_p", "/a/b/x_p.vdoc"},
        {"/Jobs/v1.2/card", "_p", "/Jobs/v1.2/card_p"},
        {"/Jobs/v1.2/card.vdoc", "_p", "/Jobs/v1.2/card_p.vdoc"},
        {"/a/x.tar.vdoc", "_p", "/a/x.tar_p.vdoc"},
        {"/a/.hidden", "_p", "/a/.hidden_p"},
        {"/a/b/x.vdoc", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        IDFile copy("/unchanged");
        const bool made = PricedCopyPath(IDFile(c.source), test_support::P(c.suffix), &copy);
        EXPECT_EQ(made, c.copy != nullptr);
        EXPECT_EQ(copy.GetPath(), c.copy ? c.copy : "/unchanged");
    }
}

}  // namespace
