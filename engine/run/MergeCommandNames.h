// The names a merge run shows: the translated names of the merge commands,
// the front document's name and the name of the record definition in use.
#pragma once

#include "platform/sdk/PMString.h"

// Merge command codes.
constexpr int32 kMergeBuildDocument = 0x10001;
constexpr int32 kMergeCurrentDocument = 0x10002;
constexpr int32 kMergePreview = 0x20001;
constexpr int32 kMergeProofLinks = 0x20002;
constexpr int32 kMergeLinkReport = 0x20003;
constexpr int32 kMergeShortestLineTest = 0x20004;
constexpr int32 kMergeLongestLineTest = 0x20005;
constexpr int32 kMergePreflight = 0x20006;
constexpr int32 kMergeTestItem8 = 0x20007;
constexpr int32 kMergeOversetReport = 0x20009;

// The translated name of the command; empty for any other code.
void GetMergeCommandName(int32 commandCode, PMString& out);

// The front document's name, in a buffer that the next call overwrites;
// empty without a front document, which a server never has.
StringPtr GetFrontDocumentName();

// The name of the record definition in use, in a buffer that the next call
// overwrites: while the current definition is the one a document carries
// (installed under the document-definition name, message text 18, and named
// in the job data when the document's setup was loaded), the
// definition name kept in the job data when settings byte 19922 is 1, else
// settings text 19923; otherwise the current definition's name.
StringPtr GetActiveDefinitionName();
