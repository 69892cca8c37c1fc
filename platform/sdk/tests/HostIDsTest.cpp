// The host's ID table: within one kind of ID (class, interface,
// implementation, service) no number has two names, since the host's
// registries are keyed by kind and number.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace {

TEST(HostIDs, NoNumberHasTwoNamesWithinOneKind)
{
    std::ifstream in(std::string(VDP_SOURCE_DIR) + "/platform/sdk/HostIDs.h");
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    const std::regex entry(R"(constexpr\s+(\w+)\s+(\w+)\s*=\s*(0x[0-9A-Fa-f]+|\d+)\s*;)");
    std::map<std::pair<std::string, unsigned long>, std::string> seen;
    int count = 0;
    for (auto it = std::sregex_iterator(source.begin(), source.end(), entry); it != std::sregex_iterator(); ++it) {
        const std::string kind = (*it)[1], name = (*it)[2];
        const unsigned long value = std::stoul((*it)[3], nullptr, 0);
        const auto [at, fresh] = seen.emplace(std::make_pair(kind, value), name);
        EXPECT_TRUE(fresh) << kind << " " << value << ": " << at->second << " and " << name;
        ++count;
    }
    EXPECT_GT(count, 300);
}

}  // namespace
