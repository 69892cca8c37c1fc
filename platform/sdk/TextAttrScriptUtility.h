// What a script provider uses to read and change the character attributes of
// the text a script names (a script object of kind Text). Changes are
// gathered during one property access and applied by ApplyScriptCmd as one
// command.
#pragma once

#include <vector>

#include "AttributeBossList.h"
#include "IScript.h"
#include "InterfacePtr.h"
#include "ScriptData.h"

// GetAttributeReport: the text has the class with more than one value, or on
// part of it only.
constexpr ErrorCode kAttributeValuesMixed = 513;

class TextAttrScriptUtility {
public:
    TextAttrScriptUtility(IScript* target, const RequestContext& context);
    TextAttrScriptUtility(const TextAttrScriptUtility&) = delete;
    TextAttrScriptUtility& operator=(const TextAttrScriptUtility&) = delete;

    // The value of an attribute class over the text: kSuccess with *attribute
    // (interface `iid`, AddRef'd) when all of it has one value, kSuccess and
    // null when none of it has the class, kAttributeValuesMixed otherwise.
    // An empty range reads the attributes at its position. kFailure when the
    // target is not text.
    ErrorCode GetAttributeReport(ClassID cls, IPMUnknown** attribute, PMIID iid);
    ErrorCode AddAttribute(const IPMUnknown* attribute, IDataBase* db = nullptr);
    ErrorCode RemoveAttribute(ClassID cls);
    // Applies what was gathered as one command (kSuccess when nothing was).
    ErrorCode ApplyScriptCmd();

private:
    UIDRef fStory;
    int32 fStart = 0;
    int32 fLength = 0;
    bool fIsText = false;
    AttributeBossList fApply;
    std::vector<ClassID> fRemove;
};
