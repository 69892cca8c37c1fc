// Building the host command that replaces a range of a story's text
// (kReplaceTextCmdBoss); a zero length inserts, empty text deletes. The
// story's closing character is never part of the range: a range that
// reaches it, or lies outside the story, makes the command fail (global
// error code) and the command processor puts the story back. Process it
// with CmdUtils::ProcessCommand; it is one undo step, or joins the open
// command sequence.
#pragma once

#include "ICommand.h"
#include "UIDRef.h"
#include "WideString.h"

namespace TextEditUtils {
// A new command (one reference for the caller), or null without a session.
ICommand* BuildReplaceTextCmd(const UIDRef& story, int32 start, int32 length, const WideString& text);
}
