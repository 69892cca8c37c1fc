// Damaged "Record Definitions" files, shared by the store's tests and the
// host tests: each is a good file with one kind of damage, the message that
// names that kind, and a definition that is read all the same.
#pragma once

#include <string>
#include <vector>

#include "platform/sdk/K2Types.h"
#include "platform/sdk/StringTables.h"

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

// A definition laid out as the writer lays it out: an empty line after its
// name, one after each block, and two after its last statement.
inline std::string WrittenDefinition(const std::string& name, int extractionRecords)
{
    std::string text = "\"" + name + "\" recordDefinition;\r\r\t\"TARNELLDEF\" signature;\r\t\"S\" searchCriteria;\r" +
                       "\t\tnone context;\r\r";
    for (int i = 1; i <= extractionRecords; ++i)
        text += "\t\"E" + std::to_string(i) + "\" extractionRecord;\r\t\t\"F" + std::to_string(i) +
                "\" field;\r\t\t0 importPosition;\r\r";
    return text + "\t\"Y\" styleRecord;\r\t\tTRUE checkPrice;\r\r\r";
}

inline std::string CutBefore(const std::string& text, const std::string& mark) { return text.substr(0, text.find(mark)); }

inline std::vector<DamageCase> DamageCases()
{
    const std::string zeta = DamagedDefinition("Zeta", "\t\"Zeta Key\" keyField;\r");
    const std::string archive = WrittenDefinition("Archive", 9);
    const std::string written = WrittenDefinition("Zeta", 9);
    return {
        {"a closing quote is missing", DamagedDefinition("Archive", "\t\"ID keyField;\r") + zeta, 237, "Archive"},
        {"the file is cut inside a statement", DamagedDefinition("Archive", "\t\"ID\" keyField;\r") + "\"Zeta\" rec", 239,
         "Archive"},
        {"the file is cut inside a quoted value",
         DamagedDefinition("Archive", "\t\"ID\" keyField;\r") + "\"Zeta\" recordDefinition;\r\t\"Zeta K", 238,
         "Archive"},
        {"the first definition lacks its parts",
         DamagedDefinition("Archive", "\t\"ID\" keyField;\r", false) + zeta, 240, "Zeta"},
        // Cut where a statement or a block ends: only the layout tells.
        {"the file is cut between two extraction records", archive + CutBefore(written, "\t\"E5\""), 241, "Archive"},
        {"the file is cut between two statements", archive + CutBefore(written, "\t\t0 importPosition;\r\r\t\"E5\""),
         241, "Archive"},
        {"the file is cut after a style record's first statement", archive + CutBefore(written, "\r\r\r"), 241,
         "Archive"},
        {"the file ends after a definition's name", archive + "\"Zeta\" recordDefinition;\r", 241, "Archive"},
    };
}

// A text of the engine's table by its key (the engine's texts registered).
inline std::string EngineText(const std::string& key)
{
    const char* text = StringTables::Lookup(key.c_str());
    return text ? text : key;
}

inline std::string ReplacedOnce(std::string text, const std::string& marker, const std::string& value)
{
    const size_t at = text.find(marker);
    return at == std::string::npos ? text : text.replace(at, marker.size(), value);
}

// What the engine says when it keeps a copy of a file that did not read
// cleanly: error text 378 with the reason and the copy's path.
inline std::string KeptNote(int32 reasonMessage, const std::string& keptPath)
{
    const std::string reason = EngineText("0x1B9B00kVXCVMsgStr" + std::to_string(reasonMessage) + "Key");
    return ReplacedOnce(ReplacedOnce(EngineText("0x1B9B00kVXCVErrStr378Key"), "^1", reason), "^2", keptPath);
}

}   // namespace rds_test
