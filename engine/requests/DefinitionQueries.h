// Read-only requests on the record definitions that scripts use to build
// their own user interface or to check a job before it runs: a variable link
// (extraction record) of the current definition with its merge settings and
// its use count in a document, a whole record definition with its data
// source, and the search keys of a document's links.
//
// Outputs are optional and cleared first (numbers 0, texts empty); Pascal
// outputs need 256 bytes.
#pragma once

#include "engine/requests/RequestDispatcher.h"

// 590 and 594: in P0 the document (UIDRef*), P1 the int32 index, P2 the
// name, P3 a text that asks for the use count when not empty; out P4 to P24.
// Without an index or a name, P8 receives the number of extraction records.
// 0, or 1 when there is no current definition or no such record.
std::optional<int16> HandleGetVariableLink(EngineRequest& request);

// 512, direct: the extraction record at the index R+32 of the current
// definition; its name to R+56, R+36 the number of its field (-1 when the
// field table lacks it), R+40 eight zero bytes, R+49 its delete-line value,
// R+52 its no-data value. -6002 without a definition, -6006 without the
// record.
std::optional<int16> HandleGetDefinitionField(EngineRequest& request);
// 595 and 1237: P0 int16* field number, P1 field name (wins when not
// empty); out P2 int32* number, P3 name (required). 0; 1 without a current
// definition or P3; -6049 for an unknown name, -6048 for an unknown number.
std::optional<int16> HandleGetFieldInfo(EngineRequest& request);
// 596 and 1268: the rule set of the current definition's library named P1
// (case ignored) or at the index *P0; out P2 int32* index, P3 name
// (required), P4 int32* type. -6050 without the rules plug-in, -6046 for
// no such set, 1 with neither a name nor an index.
std::optional<int16> HandleGetRule(EngineRequest& request);
// 622: a search criteria of the current definition, as 590 does for an
// extraction record; out P4 index, P5 name, P6 count, P7 context, P8 case,
// P9/P10 prefix switch and text, P11/P12 suffix, P13-P21 the three field
// searches (switch, field, string).
std::optional<int16> HandleGetSearchCriteria(EngineRequest& request);
// 593 and 599: the definition named P1, else the one at the position *P0
// of the loaded set (-1: the current one); out P2 its position, P3 name, P4
// access mode, P5/P6 key field and its case switch, P7/P8 field delimiter
// kind and text, P9 text qualifier (when on), P10 record delimiter, P11/P12
// translation-table paths, P13 data file path with P14/P22 the SQL and HTTP
// source names, P15-P17 and P23-P25 the SQL and request texts (empty when
// off), P18-P20 the picture search, P21 data type. char** outputs receive
// new blocks the sender disposes of. 0; 1 when no such definition or a step
// fails (the later outputs then stay cleared).
std::optional<int16> HandleGetRecordDefinition(EngineRequest& request);
// 568: the keys of every frame and text link of the front document, into
// the PMString* P0, separated by the PMString* P1, under the int16*
// duplicates switch P2 (required). The walker's status; 0 without a front
// document.
std::optional<int16> HandleGetDocumentSearchKeys(EngineRequest& request);
