// The three reusable-object drivers loaded together with the engine: each
// writes its settings file under its own record name and registers its
// format and module code in the engine's driver table (read back from
// Vellanix.prf by an independent reader), the optimised-PostScript driver in
// entry 0; none of them answers the PDF driver's text stamping (1295).
#include <regex>

#include "drivers/ppml/tests/ReuseDriverHost.h"

using namespace reuse_test;

namespace {

class DriverRegistrationHost : public ReuseDriverJobHost {};

int32 SendToAnyDriver(uint32 code, int32 reserved, ModuleMessage* message)
{
    static constexpr uint32 kCodes[] = {kPPMLDriverModuleCode, kVPSDriverModuleCode, kOPSDriverModuleCode};
    return RouteModuleMessage(kCodes, code, reserved, message);
}

}  // namespace

TEST_F(DriverRegistrationHost, SettingsFilesAndDriverTableEntries)
{
    ASSERT_NE(StartWithDefinition(RowsDefinitions(), "Rows", {"slugtags.so", "ppmlwriter.so", "vpswriter.so",
                                                              "opswriter.so"}),
              nullptr);
    Tick(500);   // the drivers register
    const struct {
        const char* file;
        const char* record;
        uint32 code;
        const char* line;   // its entry in the driver table
    } drivers[] = {
        {"ZPX CV PPML Driver.prf", "Corvane PPML Driver", kPPMLDriverModuleCode,
         "[1-9] 11001 [-0-9 ]+ WZKf Corvane PPML Driver\n"},
        {"ZPX CV VPS Driver.prf", "Corvane VPS Driver", kVPSDriverModuleCode,
         "[1-9] 11003 [-0-9 ]+ WZKh Corvane VPS Driver\n"},
        {"ZPX CV OPS Driver.prf", "Corvane OPS Driver", kOPSDriverModuleCode,
         "^0 11011 [-0-9 ]+ WzkD Corvane OPS Driver\n"},
    };
    const std::string script = std::string(VDP_SOURCE_DIR) + "/engine/tests/driver_table.py";
    std::string table;
    ASSERT_EQ(test_support::RunTool({"python3", script, PrefsFile().string()}, &table, true), 0);
    for (const auto& d : drivers) {
        SCOPED_TRACE(d.record);
        const std::string settings = ReadFile(BaseFolder() / "Config" / d.file);
        ASSERT_EQ(settings.size(), 834900u);
        EXPECT_EQ(settings.substr(1, uint8(settings[0])), d.record);
        EXPECT_TRUE(std::regex_search(table, std::regex(d.line))) << table;

        ModuleRequest stamp(1295);
        EXPECT_EQ(stamp.Send(&SendToAnyDriver, d.code), 0);
        EXPECT_EQ(stamp.Status(), -1);
    }
}
