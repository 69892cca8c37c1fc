// The record-definitions writer: turns record definitions back into
// record-definitions text, one statement line at a time ("values keyword;"
// after its indent of TABs, ended by a CR), into an open file, a handle or
// both. The store calls WriteRecordDefinition once per definition: with a
// file descriptor when it saves a set, with a handle when it exports one
// definition for a document to carry.
//
// Design notes:
//  - Every writer threads one status: a non-zero status on entry writes
//    nothing and is answered unchanged, so the output stops after the last
//    complete line and the caller sees the first failure.
//  - What is written reads back to the same values: texts holding a tab,
//    blank, comma or semicolon are quoted; quotes and backslashes are
//    escaped; a statement that would not fit its 2,048-byte line fails with
//    kRdsLineTooLong instead of being cut.
//  - SQL and HTTP user names and passwords are written only when the caller
//    asks (the engine's own file); exports and document texts leave them out.
#pragma once

#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/RecordDefinitionsFormat.h"
#include "platform/sdk/K2Types.h"

// The caller's value buffer: one statement's value text, assembled piece by
// piece. Values may pass 255 bytes, so the buffer is counted, not Pascal.
struct rdsValueBuffer {
    int32 length;
    uint8 bytes[kDefinitionValueSize];
};

// Value forms of WriteDefinitionStatement.
enum : int16 {
    kValuePascalForm = 0,    // a Pascal string
    kValueCForm = 2,         // a zero-terminated text
    kValueCountedForm = 3,   // an rdsValueBuffer
};

// What WriteRecordDefinition does with the SQL and HTTP user names and
// passwords.
enum : int16 {
    kOmitCredentials = 0,    // exports and definition texts carried by documents
    kWriteCredentials = 1,   // the engine's own "Record Definitions" file
};

// One statement line: indent TABs, the value, a blank when both value and
// keyword are there, the keyword and ';' when there is one, a CR and
// extraLines further CRs. The file gets it first (47 when the write fails or
// is short), then the handle grows by it (135 when it cannot; answered at
// once). kRdsLineTooLong when the line would pass 2,048 bytes.
int16 WriteDefinitionStatement(const void* value, const char* keyword, int16 indent, int16 extraLines,
                               int16 descriptor, Handle handle, int16 status, int16 valueForm);
// Appends source to the zero-terminated destination as one piece (emptied
// first with clear): escaped, and quoted when forceQuote is set or the text
// holds a separator. kRdsLineTooLong, with the destination unchanged, when
// it would not fit capacity bytes.
int16 WriteDefinitionValue(char* destination, int16 clear, int16 forceQuote, const char* source, int32 capacity,
                           int16 status);
// The "fieldName" statement over as many lines as it needs, each with at
// most 80 characters of value; nothing when the first entry has no name.
int16 WriteFieldNames(const fieldNameEntry* table, rdsValueBuffer* buffer, int16 indent, int16 descriptor,
                      Handle handle, int16 status);
// The block as one quoted hexadecimal value of 80 digits a line, closed by
// the keyword; nothing when the block or the buffer is missing.
int16 WriteHexData(Ptr block, rdsValueBuffer* buffer, int16 indent, int16 descriptor, Handle handle,
                   const char* keyword, int16 status);

// The whole definition: its own statements, its picture-search block, then
// its search criteria, extraction records and style records in table order.
// A missing definition writes nothing.
int16 WriteRecordDefinition(const ddfRec* definition, int16 descriptor, Handle handle, int16 credentials,
                            int16 status);
int16 WritePictureSearch(const pictureSearchRec* record, rdsValueBuffer* buffer, int16 indent, int16 descriptor,
                         Handle handle, int16 status);
int16 WriteSearchCriteria(const searchCriteriaRec* record, rdsValueBuffer* buffer, int16 indent,
                          int16 descriptor, Handle handle, int16 status);
int16 WriteFieldSearch(const uint8* enable, ConstStringPtr field, ConstStringPtr string, rdsValueBuffer* buffer,
                       int16 indent, int16 descriptor, Handle handle, int16 status);
int16 WriteExtractionRecord(const extractionRec* record, rdsValueBuffer* buffer, int16 indent, int16 descriptor,
                            Handle handle, int16 status);
int16 WriteStyleRecord(const styleRec* record, rdsValueBuffer* buffer, int16 indent, int16 descriptor,
                       Handle handle, int16 status);
int16 WritePriceFormat(const priceFormatRec* record, rdsValueBuffer* buffer, int16 indent, int16 descriptor,
                       Handle handle, int16 status);
int16 WriteCurrency(const currencyRec* record, rdsValueBuffer* buffer, int16 indent, int16 descriptor,
                    Handle handle, int16 status);
