// The document steps of a driver's job and its output file names (see
// DriverSteps.h).
#include "engine/requests/DriverSteps.h"

#include "common/StringHelpers.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/shell/AppPrefs.h"

namespace {

constexpr int32 kPrefsAffixMode = 9018;   // int16: 0 none, 1 before the name, 2 after it
constexpr int16 kAffixBefore = 1;
constexpr int16 kAffixAfter = 2;
constexpr int32 kExtensionEntries = 10;

bool IsEmpty(ConstStr255Param text) { return !text || text[0] == 0; }

}  // namespace

int16 SaveJobDocumentCopy(const UIDRef*, int16 status)
{
    if (status != 0)
        return status;
    // First form: saving the working copy is not built yet, so the step fails
    // to its driver instead of leaving it waiting.
    SendDriverJobEvent(-1, 0);
    return kWorkingCopyNotSavedErr;
}

int16 HandleDriverReopenSourceDocument(UIDRef* out, int16 status)
{
    if (status != 0)
        return status;
    if (out)
        *out = UIDRef();
    SendDriverJobEvent(-1, 0);
    return kSourceNotReopenedErr;
}

int16 BuildOutputFileName(int32 formatCode, ConstStr255Param prefix, ConstStr255Param suffix, StringPtr name)
{
    if (!name)
        return 1;
    const appPrefsRec& prefs = GetAppPrefs();
    const int16 mode = prefs.GetInt16(kPrefsAffixMode);
    ConstStringPtr separator = prefs.PStr(kPrefsFileNameSeparator);

    Str255 affix = {0};
    if (mode == kAffixAfter)
        PStrAppend(affix, separator);
    if (!IsEmpty(prefix))
        PStrAppend(affix, prefix);
    if (!IsEmpty(suffix)) {
        if (!IsEmpty(prefix))
            PStrAppendCStr(affix, "-");
        PStrAppend(affix, suffix);
    }
    if (mode == kAffixBefore)
        PStrAppend(affix, separator);

    Str255 base = {0};
    if (mode == kAffixBefore) {
        PStrCopy(base, affix);
        PStrAppend(base, name);
    } else {
        PStrCopy(base, name);
        if (mode == kAffixAfter)
            PStrAppend(base, affix);
    }

    int16 result = 0;
    if (formatCode != 0) {
        result = 1;
        for (int32 i = 0; i < kExtensionEntries; ++i) {
            const int32 at = kPrefsFileExtensions + i * kPrefsFileExtensionEntrySize;
            const int32 code = prefs.GetInt32(at);
            if (code == formatCode || code == 0) {
                PStrAppend(base, prefs.PStr(at + 4));
                result = 0;
                break;
            }
        }
    }
    PStrCopy(name, base);
    return result;
}
