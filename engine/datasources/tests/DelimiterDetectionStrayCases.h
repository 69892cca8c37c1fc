// Small data files with stray qualifiers (and a few with quoted fields that
// hold delimiters, line ends and doubled qualifiers), shared by the detection
// tests and the host tests that split them through the engine. Each file has
// four fields per record; its twin is the same file without the stray
// qualifiers, so detection must find the same layout in both.
#pragma once

#include <string>
#include <vector>

#include "engine/datasources/DelimiterDetection.h"

namespace detection_cases {

struct StrayQualifierCase {
    const char* name;
    int16 fieldKind;          // the file's field delimiter
    int16 recordKind;         // the file's record end
    std::string data;
    std::string twin;         // stray qualifiers left out, line ends in quoted fields made spaces
    const char* qualifier;    // the qualifier to detect: "\"" or none
    std::vector<std::vector<std::string>> records;   // the fields as read
    // Python's csv module reads the same records (it ends a quoted field at
    // any qualifier not doubled, the rule only at a closing one).
    bool csvAgrees = true;
};

// Where quotes are stray there is an odd number of them, or one that a count
// toggling on every quote reads as opening, so such a count skews the layout.
inline const std::vector<StrayQualifierCase>& StrayQualifierCases()
{
    static const std::vector<StrayQualifierCase> cases = {
        {"inch marks inside fields",
         kFieldDelimiterComma,
         kRecordDelimiterLF,
         "1,5\" floppy,3.5\" disk,a\n2,8\" tape,\"x, y\",b\n3,c,d,e\n",
         "1,5 floppy,3.5 disk,a\n2,8 tape,\"x, y\",b\n3,c,d,e\n",
         "\"",
         {{"1", "5\" floppy", "3.5\" disk", "a"}, {"2", "8\" tape", "x, y", "b"}, {"3", "c", "d", "e"}}},
        {"a quote in the last field",
         kFieldDelimiterComma,
         kRecordDelimiterCRLF,
         "1,a,b,12\"\r\n2,c,d,\"e\"\r\n3,f,g,h\r\n",
         "1,a,b,12\r\n2,c,d,\"e\"\r\n3,f,g,h\r\n",
         "\"",
         {{"1", "a", "b", "12\""}, {"2", "c", "d", "e"}, {"3", "f", "g", "h"}}},
        // More line feeds inside quotes than record ends outside them: read
        // without its delimiter the file would seem to end its records in LF.
        {"quoted fields with delimiters and line ends",
         kFieldDelimiterComma,
         kRecordDelimiterCRLF,
         "1,\"a,b\nc\nd\ne\nf\",x,y\r\n2,\"g\r\nh\",z,w\r\n3,i,j,k\r\n",
         "1,\"a,b c d e f\",x,y\r\n2,\"g  h\",z,w\r\n3,i,j,k\r\n",
         "\"",
         {{"1", "a,b\nc\nd\ne\nf", "x", "y"}, {"2", "g\r\nh", "z", "w"}, {"3", "i", "j", "k"}}},
        {"doubled qualifiers",
         kFieldDelimiterSemicolon,
         kRecordDelimiterCR,
         "1;\"say \"\"hi\"\"\";\"\";x\r2;\"5\"\" disk\";\"a\"\"\";y\r3;b;c;d\r",
         "1;\"say hi\";\"\";x\r2;\"5 disk\";\"a\";y\r3;b;c;d\r",
         "\"",
         {{"1", "say \"hi\"", "", "x"}, {"2", "5\" disk", "a\"", "y"}, {"3", "b", "c", "d"}}},
        {"only stray quotes",
         kFieldDelimiterTab,
         kRecordDelimiterLF,
         "1\t5\" floppy\tit\"s\tx\n2\t3.5\" disk\ty\tz\n3\ta\tb\tc\n",
         "1\t5 floppy\tits\tx\n2\t3.5 disk\ty\tz\n3\ta\tb\tc\n",
         "",
         {{"1", "5\" floppy", "it\"s", "x"}, {"2", "3.5\" disk", "y", "z"}, {"3", "a", "b", "c"}}},
        {"stray quotes inside quoted fields",
         kFieldDelimiterComma,
         kRecordDelimiterLF,
         "1,\"The \"Best\" Shop\",x,y\n2,\"6,5\" floppy\",z,w\n3,a,b,c\n",
         "1,\"The Best Shop\",x,y\n2,\"6,5 floppy\",z,w\n3,a,b,c\n",
         "\"",
         {{"1", "The \"Best\" Shop", "x", "y"}, {"2", "6,5\" floppy", "z", "w"}, {"3", "a", "b", "c"}},
         false},
        // After a space: the start of a field when read with spaces, not
        // when read with commas.
        {"a stray quote after a space",
         kFieldDelimiterComma,
         kRecordDelimiterLF,
         "1,12 \" screen,x,y\n2,a,b,c\n3,d,e,f\n",
         "1,12  screen,x,y\n2,a,b,c\n3,d,e,f\n",
         "",
         {{"1", "12 \" screen", "x", "y"}, {"2", "a", "b", "c"}, {"3", "d", "e", "f"}}},
        {"a quote as the last byte, no final record end",
         kFieldDelimiterCaret,
         kRecordDelimiterCR,
         "1^5\" a^b^c\r2^d^e^f\r3^g^h^i\"",
         "1^5 a^b^c\r2^d^e^f\r3^g^h^i",
         "",
         {{"1", "5\" a", "b", "c"}, {"2", "d", "e", "f"}, {"3", "g", "h", "i\""}}},
    };
    return cases;
}

}   // namespace detection_cases
