// Building the host command that changes the character attributes of a range
// of a story: the attributes of a list are applied (each replacing one of its
// class) and the given classes removed. Process it with
// CmdUtils::ProcessCommand; it fails (global error code) when the story is
// not one.
#pragma once

#include <vector>

#include "AttributeBossList.h"
#include "ICommand.h"
#include "UIDRef.h"

namespace TextAttrUtils {
// A new command (one reference for the caller), or null without a session.
ICommand* BuildApplyTextAttrCmd(const UIDRef& story, int32 start, int32 length, const AttributeBossList& apply,
                                const std::vector<ClassID>& remove = {});
}
