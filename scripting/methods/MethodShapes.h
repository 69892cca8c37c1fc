// The shapes of the script methods that differ only by the request they
// send: each reads the same parameters, sends through the sender it is
// given and hands back the same outputs. A method of one shape is a row of
// the provider's table (ScriptingProvider.cpp) that names its shape; its
// sender is named after the method. The shapes live in SessionMethods.cpp.
#pragma once

#include "scripting/core/ScriptingSenders.h"
#include "scripting/methods/MethodCall.h"

namespace method_shapes {

// No parameters; the status alone.
ErrorCode NoParameters(MethodCall& call, int16 (*send)());
// The record-definition name and the auto-delimiter flag, for a document.
ErrorCode DocumentSetup(MethodCall& call, int16 (*send)(UIDRef, ConstStringPtr, bool8));
// A data file's path; the record count back.
ErrorCode DataFile(MethodCall& call, int16 (*send)(const char*, int32*));
// Cancel and idle-step flags; the session's state and counts back.
ErrorCode SessionStatus(MethodCall& call, int16 (*send)(bool8, bool8, SessionStatusOut*));
// No parameters; the merge's statistics back.
ErrorCode Statistics(MethodCall& call, int16 (*send)(MergeStatisticsOut*));

}  // namespace method_shapes

// The handler of a method of one shape over one sender.
template <auto Shape, auto Send>
ErrorCode HandleScriptShape(ScriptID method, IScriptRequestData* data, IScript* target)
{
    MethodCall call(method, data, target);
    return Shape(call, Send);
}
