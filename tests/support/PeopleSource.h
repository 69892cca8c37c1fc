// The "People" record definition over a small delimited data file, shared by
// the host tests that open a data source and fetch its fields. Lines of the
// definitions file end with a CR.
#pragma once

#include <string>

// The name, key and fields, and the two extraction records; a definition
// puts its source settings between them.
inline const std::string kPeopleDefinitionHead =
    "\"People\" recordDefinition;\r"
    "\t\"TARNELLDEF\" signature;\r"
    "\t\"Id\" keyField;\r"
    "\t1:\"Id\", 2:\"Name\", 3:\"City\" fieldName;\r";
inline const std::string kPeopleExtractions =
    "\r"
    "\t\"Name\" extractionRecord;\r"
    "\t\t\"Name\" field;\r"
    "\r"
    "\t\"City\" extractionRecord;\r"
    "\t\t\"City\" field;\r"
    "\r";

// Over a comma-delimited file.
inline const std::string kPeopleDefinitions = kPeopleDefinitionHead +
                                              "\t0 dataAccessMode;\r"
                                              "\t0 dataType;\r"
                                              "\t44 fieldDelimiter;\r"
                                              "\t10 recordDelimiter;\r"
                                              "\tFALSE \"\" textQualifier;\r" +
                                              kPeopleExtractions;

inline constexpr char kPeopleData[] = "Id,Name,City\n7,Ann,Berlin\n8,Bob,Paris\n12,Cid,Rome\n";
