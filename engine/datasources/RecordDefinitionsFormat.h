// The language of record-definitions texts, shared by the reader and the
// writer: the keywords, the word tables, the fixed names and the status
// numbers of reading and writing.
//
// A text is a run of statements "value value ... keyword;". Tab, blank and
// comma end a token outside quotes, ';' ends a statement, CR and LF are
// dropped everywhere, either quote character opens and closes a quoted run
// and a backslash takes the next byte literally. Blocks are opened by their
// keyword and stay the target until the next block opens; there is no
// closing statement.
#pragma once

#include "platform/sdk/K2Types.h"

// ---- Names and sizes ------------------------------------------------------------

constexpr const char* kRecordDefinitionsFileName = "Record Definitions";
constexpr const char* kRecordDefinitionsFolderName = "Vellanix";
constexpr const char* kTemporaryDefinitionSetName = "Temporary RDS";
constexpr const char* kDefaultDefinitionSignature = "TARNELLDEF";
constexpr OSType kRecordDefinitionsCreator = FourCC("VxXt");
constexpr OSType kRecordDefinitionsFileType = FourCC("TEXT");

// Texts are read in chunks of this size; a text must be signed within its
// first chunk.
constexpr int32 kDefinitionChunkSize = 8192;
// A token starts with room for this many bytes and doubles its room as it
// fills, so that a long value costs a few copies, not one per step.
constexpr int32 kDefinitionTokenStep = 8192;
// A written statement line, and the value buffer it is assembled from.
constexpr int32 kDefinitionLineSize = 2048;
constexpr int32 kDefinitionValueSize = 2048;
// Field-name lines carry at most this much value text.
constexpr int32 kFieldNameLineWidth = 80;
// Hexadecimal lines carry this many digits.
constexpr int32 kHexLineDigits = 80;

// ---- Status numbers -------------------------------------------------------------

constexpr int16 kRdsReadFailed = 39;
constexpr int16 kRdsNoMemoryForToken = 40;
constexpr int16 kRdsCannotOpenFile = 45;
constexpr int16 kRdsWriteFailed = 47;
constexpr int16 kRdsCannotCreateFile = 54;
constexpr int16 kRdsNoSignature = 108;
constexpr int16 kRdsNoMemoryForHandle = 135;
constexpr int16 kRdsNoMemoryForHexData = 313;
constexpr int16 kRdsBadHexDigit = 314;
constexpr int16 kRdsOddHexDigits = 315;
constexpr int16 kRdsNoMemoryForRuleCopy = 316;
constexpr int16 kRdsNoMemoryToGrowToken = 318;
// A text given to a definition holds CR or LF, which no record-definitions
// text can carry.
constexpr int16 kRdsLineBreakInText = 36;
// A statement would not fit the line buffer; the line is not written.
constexpr int16 kRdsLineTooLong = 37;

// ---- Keywords -------------------------------------------------------------------

enum class RdsKeyword : int16 {
    None = -1,
    // definition
    RecordDefinition,
    Signature,
    FieldName,
    MaxFields,
    FieldDelimiter,
    FileType,
    FDelimiter,
    KeyField,
    UseKeyfieldCase,
    RecordDelimiter,
    OsType,
    TextQualifier,
    AutoDetectTextQualifier,
    VtTranslation,
    TransTable,
    BsrSet,
    RuleSet,
    RuleSetData,
    RuleSetData2,
    LastUpdate,
    DatabasePath,
    DatabaseFullPath,
    DataAccessMode,
    DataType,
    OdbcDataSourceName,
    OdbcUserId,
    OdbcPassword,
    HttpDataSourceName,
    HttpUserId,
    HttpPassword,
    SqlPrologue,
    SqlEpilogue,
    SqlRowCount,
    ReqPrologue,
    ReqEpilogue,
    ReqRowCount,
    PictureSearch,
    SearchCriteria,
    ExtractionRecord,
    StyleRecord,
    // picture search, field search, currency
    SearchPath,
    SubDirs,
    Enable,
    String,
    // search criteria and extraction records
    Prefix,
    Suffix,
    FieldSearch,
    Context,
    CaseSense,
    SqlFragment,
    ReqFragment,
    // extraction records
    Field,
    Type,
    PdfExportType,
    PicturePosition,
    HAlign,
    VAlign,
    PictureBoxAction,
    AddPicBoxToGroup,
    ImportPosition,
    ImportFilter,
    ArticleImportFilter,
    XpressTags,
    ResetStyles,
    Isafile,
    Locked,
    MailMerge,
    IgnoreLink,
    AssociateMe,
    Shared,
    Notes,
    UseColorAttr,
    Nodata,
    Nodatastring,
    Deleteline,
    Missingasset,
    Missingassetstring,
    MagicKey,
    DataFunction,
    DataFormat,
    // style records, price and currency blocks
    CheckPrice,
    Price,
    Currency,
    Format,
    Underline,
    UseRadix,
    DeleteRadix,
    SpecialCents,
    KernCents,
    XpressTagString,
    InsAfter,
    Superior,
    SizeSymbol,
    KernSymbol,
    Count
};

struct RdsKeywordName {
    RdsKeyword keyword;
    const char* name;
};

// Every keyword and its spelling, in the enum's order.
inline constexpr RdsKeywordName kRdsKeywordNames[] = {
    {RdsKeyword::RecordDefinition, "recordDefinition"},
    {RdsKeyword::Signature, "signature"},
    {RdsKeyword::FieldName, "fieldName"},
    {RdsKeyword::MaxFields, "maxFields"},
    {RdsKeyword::FieldDelimiter, "fieldDelimiter"},
    {RdsKeyword::FileType, "fileType"},
    {RdsKeyword::FDelimiter, "fDelimiter"},
    {RdsKeyword::KeyField, "keyField"},
    {RdsKeyword::UseKeyfieldCase, "useKeyfieldCase"},
    {RdsKeyword::RecordDelimiter, "recordDelimiter"},
    {RdsKeyword::OsType, "osType"},
    {RdsKeyword::TextQualifier, "textQualifier"},
    {RdsKeyword::AutoDetectTextQualifier, "autoDetectTextQualifier"},
    {RdsKeyword::VtTranslation, "vtTranslation"},
    {RdsKeyword::TransTable, "transTable"},
    {RdsKeyword::BsrSet, "bsrSet"},
    {RdsKeyword::RuleSet, "ruleSet"},
    {RdsKeyword::RuleSetData, "ruleSetData"},
    {RdsKeyword::RuleSetData2, "ruleSetData2"},
    {RdsKeyword::LastUpdate, "lastUpdate"},
    {RdsKeyword::DatabasePath, "databasePath"},
    {RdsKeyword::DatabaseFullPath, "databaseFullPath"},
    {RdsKeyword::DataAccessMode, "dataAccessMode"},
    {RdsKeyword::DataType, "dataType"},
    {RdsKeyword::OdbcDataSourceName, "odbcDataSourceName"},
    {RdsKeyword::OdbcUserId, "odbcUserId"},
    {RdsKeyword::OdbcPassword, "odbcPassword"},
    {RdsKeyword::HttpDataSourceName, "httpDataSourceName"},
    {RdsKeyword::HttpUserId, "httpUserId"},
    {RdsKeyword::HttpPassword, "httpPassword"},
    {RdsKeyword::SqlPrologue, "sqlPrologue"},
    {RdsKeyword::SqlEpilogue, "sqlEpilogue"},
    {RdsKeyword::SqlRowCount, "sqlRowCount"},
    {RdsKeyword::ReqPrologue, "reqPrologue"},
    {RdsKeyword::ReqEpilogue, "reqEpilogue"},
    {RdsKeyword::ReqRowCount, "reqRowCount"},
    {RdsKeyword::PictureSearch, "pictureSearch"},
    {RdsKeyword::SearchCriteria, "searchCriteria"},
    {RdsKeyword::ExtractionRecord, "extractionRecord"},
    {RdsKeyword::StyleRecord, "styleRecord"},
    {RdsKeyword::SearchPath, "searchPath"},
    {RdsKeyword::SubDirs, "subDirs"},
    {RdsKeyword::Enable, "enable"},
    {RdsKeyword::String, "string"},
    {RdsKeyword::Prefix, "prefix"},
    {RdsKeyword::Suffix, "suffix"},
    {RdsKeyword::FieldSearch, "fieldSearch"},
    {RdsKeyword::Context, "context"},
    {RdsKeyword::CaseSense, "caseSense"},
    {RdsKeyword::SqlFragment, "sqlFragment"},
    {RdsKeyword::ReqFragment, "reqFragment"},
    {RdsKeyword::Field, "field"},
    {RdsKeyword::Type, "type"},
    {RdsKeyword::PdfExportType, "pdfExportType"},
    {RdsKeyword::PicturePosition, "picturePosition"},
    {RdsKeyword::HAlign, "hAlign"},
    {RdsKeyword::VAlign, "vAlign"},
    {RdsKeyword::PictureBoxAction, "pictureBoxAction"},
    {RdsKeyword::AddPicBoxToGroup, "addPicBoxToGroup"},
    {RdsKeyword::ImportPosition, "importPosition"},
    {RdsKeyword::ImportFilter, "importFilter"},
    {RdsKeyword::ArticleImportFilter, "articleImportFilter"},
    {RdsKeyword::XpressTags, "xpressTags"},
    {RdsKeyword::ResetStyles, "resetStyles"},
    {RdsKeyword::Isafile, "isafile"},
    {RdsKeyword::Locked, "locked"},
    {RdsKeyword::MailMerge, "mailMerge"},
    {RdsKeyword::IgnoreLink, "ignoreLink"},
    {RdsKeyword::AssociateMe, "associateMe"},
    {RdsKeyword::Shared, "shared"},
    {RdsKeyword::Notes, "notes"},
    {RdsKeyword::UseColorAttr, "useColorAttr"},
    {RdsKeyword::Nodata, "nodata"},
    {RdsKeyword::Nodatastring, "nodatastring"},
    {RdsKeyword::Deleteline, "deleteline"},
    {RdsKeyword::Missingasset, "missingasset"},
    {RdsKeyword::Missingassetstring, "missingassetstring"},
    {RdsKeyword::MagicKey, "magicKey"},
    {RdsKeyword::DataFunction, "dataFunction"},
    {RdsKeyword::DataFormat, "dataFormat"},
    {RdsKeyword::CheckPrice, "checkPrice"},
    {RdsKeyword::Price, "price"},
    {RdsKeyword::Currency, "currency"},
    {RdsKeyword::Format, "format"},
    {RdsKeyword::Underline, "underline"},
    {RdsKeyword::UseRadix, "useRadix"},
    {RdsKeyword::DeleteRadix, "deleteRadix"},
    {RdsKeyword::SpecialCents, "specialCents"},
    {RdsKeyword::KernCents, "kernCents"},
    {RdsKeyword::XpressTagString, "xpressTagString"},
    {RdsKeyword::InsAfter, "insAfter"},
    {RdsKeyword::Superior, "superior"},
    {RdsKeyword::SizeSymbol, "sizeSymbol"},
    {RdsKeyword::KernSymbol, "kernSymbol"},
};
constexpr bool RdsKeywordTableInOrder()
{
    constexpr size_t count = sizeof(kRdsKeywordNames) / sizeof(kRdsKeywordNames[0]);
    if (count != size_t(RdsKeyword::Count))
        return false;
    for (size_t i = 0; i < count; ++i) {
        if (size_t(kRdsKeywordNames[i].keyword) != i)
            return false;
    }
    return true;
}
static_assert(RdsKeywordTableInOrder(), "RdsKeywordText indexes the table by keyword");

// The spelling of a keyword, for the writer.
constexpr const char* RdsKeywordText(RdsKeyword keyword) { return kRdsKeywordNames[int(keyword)].name; }

// ---- Words ----------------------------------------------------------------------

inline constexpr const char* kRdsTrueWord = "TRUE";
inline constexpr const char* kRdsFalseWord = "FALSE";
// "context" of a search criteria, by value.
inline constexpr const char* kRdsContextWords[] = {"none", "and", "or"};
// "format" of a price block, by value.
inline constexpr const char* kRdsPriceFormatWords[] = {"none", "dollars", "cents", "all"};
