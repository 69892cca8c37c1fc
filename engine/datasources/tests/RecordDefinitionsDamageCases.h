// Damaged "Record Definitions" files, shared by the store's tests and the
// host tests: each is a good file with one kind of damage, the message that
// names that kind, and a definition that is read all the same.
#pragma once

#include <string>
#include <vector>

#include "platform/sdk/K2Types.h"

namespace rds_test {

struct DamageCase {
    const char* name;
    std::string text;
    int32 reasonMessage;   // the message text that says why
    const char* survivor;  // a definition read in spite of the damage
};

inline std::string DamagedDefinition(const std::string& name, const std::string& body, bool parts = true)
{
    return "\"" + name + "\" recordDefinition;\r\t\"TARNELLDEF\" signature;\r" + body +
           (parts ? "\t\"S\" searchCriteria;\r\t\"E\" extractionRecord;\r\t\"Y\" styleRecord;\r" : "");
}

inline std::vector<DamageCase> DamageCases()
{
    const std::string zeta = DamagedDefinition("Zeta", "\t\"Zeta Key\" keyField;\r");
    return {
        {"a closing quote is missing", DamagedDefinition("Archive", "\t\"ID keyField;\r") + zeta, 237, "Archive"},
        {"the file is cut inside a statement", DamagedDefinition("Archive", "\t\"ID\" keyField;\r") + "\"Zeta\" rec", 239,
         "Archive"},
        {"the file is cut inside a quoted value",
         DamagedDefinition("Archive", "\t\"ID\" keyField;\r") + "\"Zeta\" recordDefinition;\r\t\"Zeta K", 238,
         "Archive"},
        {"the first definition lacks its parts",
         DamagedDefinition("Archive", "\t\"ID\" keyField;\r", false) + zeta, 240, "Zeta"},
    };
}

}   // namespace rds_test
