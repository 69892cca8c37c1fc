// The "People" record definition over a small delimited data file, shared by
// the host tests that open a data source and fetch its fields.
#pragma once

// Lines of the definitions file end with a CR.
inline constexpr char kPeopleDefinitions[] =
    "\"People\" recordDefinition;\r"
    "\t\"TARNELLDEF\" signature;\r"
    "\t\"Id\" keyField;\r"
    "\t1:\"Id\", 2:\"Name\", 3:\"City\" fieldName;\r"
    "\t0 dataAccessMode;\r"
    "\t0 dataType;\r"
    "\t44 fieldDelimiter;\r"
    "\t10 recordDelimiter;\r"
    "\tFALSE \"\" textQualifier;\r"
    "\r"
    "\t\"Name\" extractionRecord;\r"
    "\t\t\"Name\" field;\r"
    "\r"
    "\t\"City\" extractionRecord;\r"
    "\t\t\"City\" field;\r"
    "\r";

inline constexpr char kPeopleData[] = "Id,Name,City\n7,Ann,Berlin\n8,Bob,Paris\n12,Cid,Rome\n";
