// The record-definitions reader: turns a record-definitions text into a new
// set of definitions. It reads from an open file or from a handle, 8,192
// bytes at a time, tokenizes as it goes and applies each statement at its
// ';'. The store calls it to read the engine's own file "Record Definitions",
// to import a file, and to parse the definition text a document carries.
//
// Design notes:
//  - A text is accepted only when a "signature" statement with a value is
//    applied to a definition within its first 8,192 bytes (a file the reader
//    has just created empty is accepted without one).
//  - Failure never leaves a partial set: a parse that fails frees its set.
//  - A token is kept as 16-bit elements, each a byte or the quote marker, so
//    that a zero byte of the text is never taken for a quote.
//  - One reading at a time; all state lives in the caller's rdsReadState.
//  - A reading notes in the set's damage field what no text the engine
//    writes holds, so that the store never replaces such a file unseen. The
//    writer quotes a value that holds ';' and writes no line end inside one,
//    except in hexadecimal data, which holds no ';'; a quoted run that holds
//    both was opened by a quote whose partner is missing. The writer puts
//    an empty line after a definition's name and two after its last
//    statement: a definition laid out so that ends sooner was cut inside,
//    even where the cut fell between two statements or two blocks. So was
//    a text that ends right after a definition's name.
#pragma once

#include "engine/datasources/RecordDefinitionModel.h"
#include "platform/sdk/K2Types.h"

// An element of a token: a byte (0-255) or the quote marker.
constexpr uint16 kRdsQuoteMarker = 0x100;

// One finished token of the current statement.
struct rdsToken {
    rdsToken* older;   // towards the statement's start
    rdsToken* newer;
    int32 length;      // elements
    uint16* elements;  // inside the same block, after the header
};

// What a reading met that no text written by the engine holds: the text was
// damaged or cut, and the set read from it may hold less than the text meant.
enum : uint16 {
    kRdsDamageSwallowedStatement = 0x1,   // a quoted run held a ';' and a line end
    kRdsDamageOpenQuote = 0x2,            // the text ended inside quotes
    kRdsDamageCutStatement = 0x4,         // the text ended inside a statement
    kRdsDamageMissingParts = 0x8,         // parts of the first definition had to be added back (the store)
    kRdsDamageCutDefinition = 0x10,       // the text ended between two statements of a definition
    kRdsDamageCutName = 0x20,             // a definition's name was longer than a name keeps
};

struct rdsTokenState {
    uint16* building;   // the token being built (Memory Manager block)
    int32 capacity;     // elements
    int32 length;
    uint8 inQuotes;
    uint8 escaped;
    // Met inside the current quoted run: a ';' and a line end.
    uint8 quotedStatementEnd;
    uint8 quotedLineEnd;
    rdsToken* newest;   // the statement's tokens; the newest is its keyword
    rdsToken* oldest;
    int32 count;
};

enum class RdsTarget : int16 {
    None,
    Definition,
    SearchCriteria,
    FieldSearch,
    Extraction,
    Style,
    Price,
    Currency,
    PictureSearch
};

struct rdsBlockState {
    ddfRec* definition;
    searchCriteriaRec* searchCriteria;
    fieldSearchRec* fieldSearch;
    extractionRec* extraction;
    styleRec* style;
    priceFormatRec* price;
    currencyRec* currency;
    pictureSearchRec* pictureSearch;
    RdsTarget target;
    int16 pictureSearchCount;
    int16 priceCount;
    int16 currencyCount;
};

struct rdsReadState {
    rdsTokenState tokens;
    rdsBlockState blocks;
    // While on, "databasePath" and "databaseFullPath" change nothing.
    uint8 importing;
    uint16 damage;   // kRdsDamage flags met so far
    // Line ends since the last ';' outside quotes (CR LF counts once).
    int32 lineEndsSinceStatement;
    uint8 afterCR;
    // The current definition's name statement was the last one read; and
    // whether an empty line followed it, as the writer lays it out.
    uint8 namePending;
    uint8 writerLayout;
};

// Frees the tokens of a read state (the state itself belongs to the caller).
void DisposeReadState(rdsReadState* state);

// Refills buffer: moves the unread bytes to its front and reads up to the
// free room from the file (descriptor not 0) or from the front of the handle,
// which shrinks by what was taken. *endOfInput is set when nothing was taken
// or the buffer is not full. 39 when the file read fails.
int16 ReadDefinitionChunk(int16 descriptor, Handle handle, uint8* buffer, int32 capacity, int32* count,
                          int32* position, int16* endOfInput, int32* total, int16 status);
// Tokenizes buffer from *position to count, applying each statement to the
// set. *done is set when the buffer is used up; *signedText when a
// signature was applied. Answers the first failing statement's status.
int16 TokenizeDefinitions(const uint8* buffer, int32 count, int32* position, rdsRec* set, rdsReadState* state,
                          int16* done, int16* signedText, int16 status);
// Reads and applies a whole text; 108 when no signature was applied within
// its first 8,192 bytes.
int16 ReadDefinitionStatements(int16 descriptor, Handle handle, rdsRec* set, rdsReadState* state,
                               int16 status);
// A new set of the name in *list, read from the file (closed afterwards,
// whatever the status) or, with descriptor 0, from the handle (consumed from
// its front; it stays the caller's). On failure the set is freed and *out is
// null; 108 counts as success when newFile is set. The set's damage field
// tells what the text held that no engine-written text does.
int16 ParseDefinitionSet(ConstStringPtr name, int16 descriptor, Handle handle, rdsRec** list, rdsRec** out,
                         int16 newFile, int16 status);

// Opens "Record Definitions" in the folder "Vellanix" of the base folder
// (creating the folders, and the file empty when it is missing or reset is
// set) and parses it into a new set of *list, which then holds the default
// definition and the file's path. 54 when the file cannot be created, 45
// when it cannot be opened.
int16 ReadDefinitionsFile(int16 reset, rdsRec** list, rdsRec** out, int16 status);
// Parses the file at path (host or POSIX form) into a new set of *list named
// after the file, without its data-file paths. Without a path there is
// nothing to ask on a server: *cancelled is set and the answer is 0.
int16 ImportDefinitionsFile(rdsRec** list, rdsRec** out, const char* path, int16* cancelled, int16 status);

// Adds the default definition (message 18, signature "TARNELLDEF", with a
// search criteria, an extraction record and a style record named by messages
// 19, 20 and 32) when the set holds no definition of that name, and then marks
// the set dirty.
int16 EnsureDefaultDefinition(rdsRec* set, int16 status);
// Adds to the set's first definition each default part it lacks (extraction
// record, search criteria, style record), through the sub-record edits, which
// mark the set dirty. With clearPaths the definition's data-file paths are
// emptied first.
int16 EnsureDefaultDefinitionParts(rdsRec* set, int16 clearPaths, int16 status);
