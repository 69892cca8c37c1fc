// The host's global error code.
#include "ErrorUtils.h"

namespace {
ErrorCode gGlobalError = kSuccess;
}

namespace ErrorUtils {
void PMSetGlobalErrorCode(ErrorCode code) { gGlobalError = code; }
ErrorCode PMGetGlobalErrorCode() { return gGlobalError; }
void PMResetGlobalErrorCode() { gGlobalError = kSuccess; }
}  // namespace ErrorUtils
