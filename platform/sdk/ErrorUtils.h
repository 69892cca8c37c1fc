// The host's global error code: the status of the last failed operation, set
// by commands and read by whoever runs them.
#pragma once

#include "K2Types.h"

namespace ErrorUtils {
void PMSetGlobalErrorCode(ErrorCode code);
ErrorCode PMGetGlobalErrorCode();
void PMResetGlobalErrorCode();   // back to kSuccess
}
