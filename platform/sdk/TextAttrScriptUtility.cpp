// The character attributes of a scripted text range: read one class's value
// over the range, gather changes, apply them as one command.
#include "TextAttrScriptUtility.h"

#include <algorithm>

#include "CmdUtils.h"
#include "ITextModel.h"
#include "TextAttrUtils.h"

// Reads and changes the character attributes of a story range taken from a script object. The
// constructor copies the story reference, start and length once; for a target that is not text the
// flag stays false and the calls that read or gather fail. Additions and removals only collect in
// two lists, and the text stays as it was until the apply call turns both into one command.
TextAttrScriptUtility::TextAttrScriptUtility(IScript* target, const RequestContext&)
{
    if (!target || target->GetObjectKind() != ScriptObjectKind::Text)
        return;
    fStory = target->GetObjectRef();
    fStart = target->GetTextStart();
    fLength = target->GetTextLength();
    fIsText = true;
}

ErrorCode TextAttrScriptUtility::GetAttributeReport(ClassID cls, IPMUnknown** attribute, PMIID iid)
{
    if (attribute)
        *attribute = nullptr;
    InterfacePtr<ITextModel> text = fIsText ? InterfacePtr<ITextModel>(fStory, IID_ITEXTMODEL) : InterfacePtr<ITextModel>();
    if (!text || !attribute)
        return kFailure;
    const int32 total = text->TotalLength();
    const int32 start = std::clamp(fStart, 0, total - 1);
    const int32 end = std::clamp(fStart + fLength, start, total);
    const TextAttribute* found = nullptr;
    bool first = true;
    if (end == start) {
        // An insertion point takes the attributes of the character before it: position 5 reads 4,
        // while position 0 reads 0.
        found = text->GetAttributeAt(start > 0 ? start - 1 : 0, cls);
    } else {
        // Every run that overlaps the range must agree.
        int32 runStart = 0;
        for (int32 i = 0; i < text->GetRunCount() && runStart < end; ++i) {
            const TextRun& run = text->GetRun(i);
            // Skips runs that end at or before the start. With runs of 4 and 6 characters and the
            // range 4 to 7, the first ends at 4 and is passed over; the second is read.
            if (runStart + run.length > start) {
                const TextAttribute* a = text->GetAttributeAt(runStart, cls);
                // Null counts as a value here: two runs without the class agree, one with and one
                // without are mixed. That is why a separate flag, not a null pointer, marks the
                // first run.
                if (!first && !(a == found || (a && found && *a == *found)))
                    return kAttributeValuesMixed;
                found = a;
                first = false;
            }
            runStart += run.length;
        }
    }
    if (found)
        *attribute = hostsdk::CreateAttribute(*found, iid);
    return kSuccess;
}

ErrorCode TextAttrScriptUtility::AddAttribute(const IPMUnknown* attribute, IDataBase*)
{
    if (!fIsText || !attribute)
        return kFailure;
    fApply.ApplyAttribute(attribute);
    return kSuccess;
}

ErrorCode TextAttrScriptUtility::RemoveAttribute(ClassID cls)
{
    if (!fIsText)
        return kFailure;
    // A removal cancels an addition of the same class gathered earlier, so the command does not
    // get both.
    fApply.ClearOverride(cls);
    if (std::find(fRemove.begin(), fRemove.end(), cls) == fRemove.end())
        fRemove.push_back(cls);
    return kSuccess;
}

ErrorCode TextAttrScriptUtility::ApplyScriptCmd()
{
    if (fApply.CountBosses() == 0 && fRemove.empty())
        return kSuccess;
    InterfacePtr<ICommand> cmd(TextAttrUtils::BuildApplyTextAttrCmd(fStory, fStart, fLength, fApply, fRemove));
    // Emptied whether or not the command could be built or succeeds, so a second call does not
    // repeat these changes.
    fApply.ClearAllOverrides();
    fRemove.clear();
    return cmd ? CmdUtils::ProcessCommand(cmd) : kFailure;
}
