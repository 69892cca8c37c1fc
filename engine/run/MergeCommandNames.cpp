// Merge command names, the front document's name and the active definition's
// name.
#include "engine/run/MergeCommandNames.h"

#include "common/StringHelpers.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/MessageKeys.h"

namespace {

struct mergeCommandName {
    int32 code;
    const char* key;
};

const mergeCommandName kMergeCommandNames[] = {
    {kMergeBuildDocument, "0x1B9D00kVXCVCorvaneMergeResultsFileBuildDocKey"},
    {kMergeCurrentDocument, "0x1B9D00kVXCVCorvaneMergeResultsMergeCurrentDocumentKey"},
    {kMergePreview, "0x1B9D00kVXCVCorvaneMergeResultsPreviewPopupItemKey"},
    {kMergeProofLinks, "0x1B9D00kVXCVCorvaneMergeResultsProofLinksKey"},
    {kMergeShortestLineTest, "0x1B9D00kVXCVCorvaneMergeResultsShortestLineTestKey"},
    {kMergeLongestLineTest, "0x1B9D00kVXCVCorvaneMergeResultsLongestLineTestKey"},
    {kMergeTestItem8, "0x1B9D00kVXCVCorvaneMergeResultsTestPopupItem8Key"},
};

// Message text 18 names the definition installed from a document.
constexpr int32 kDocumentDefinitionNameMsg = 18;
constexpr int32 kDocumentDefinitionNameSize = 34;   // Str33

Str255 gFrontDocumentName = {0};
Str255 gActiveDefinitionName = {0};

}  // namespace

void GetMergeCommandName(int32 commandCode, PMString& out)
{
    out.Clear();
    for (const mergeCommandName& entry : kMergeCommandNames) {
        if (entry.code == commandCode) {
            out = PMString(entry.key);
            out.Translate();
            return;
        }
    }
}

StringPtr GetFrontDocumentName()
{
    gFrontDocumentName[0] = 0;
    return gFrontDocumentName;
}

StringPtr GetActiveDefinitionName()
{
    Str255 documentDefinitionName = {0};
    GetMsgStr(documentDefinitionName, kDocumentDefinitionNameMsg);
    ConstStringPtr current = GetCurrentDefinitionName();
    ConstStringPtr slugName = GetEngineJobSlug() + kJobSlugDefinitionName;
    // A document's own definitions are installed under the document-definition
    // name when its setup is loaded, which also names them in the job data.
    const bool fromDocument =
        current[0] != 0 && slugName[0] != 0 && PStrEqualNoCase(current, documentDefinitionName) == 0;
    if (!fromDocument) {
        PStrCopyMax(gActiveDefinitionName, current, sizeof(Str255));
    } else if (GetAppPrefs().GetByte(kPrefsUseStoredDefinitionName) == 1) {
        PStrCopyMax(gActiveDefinitionName, slugName, sizeof(Str255));
    } else {
        PStrCopyMax(gActiveDefinitionName, GetAppPrefs().PStr(kPrefsDocumentDefinitionName),
                    kDocumentDefinitionNameSize);
    }
    return gActiveDefinitionName;
}
