// The three undoable commands that switch how a document shows its tags:
// data tags displayed, data tags highlighted (bit 0 of the flag byte) and
// chart tags displayed (bit 1). Each reads its new value (IBoolData, a 16-bit
// value) and its target (IUIDData: the document's workspace, which carries
// the model plug-in's IVXCVDocPrefs), sets the value and tells the
// preferences' observers with the class's change ID and the protocol
// IVXCVDocPrefs. The preferences mark themselves changed before they write,
// so undo puts the old value back.
#include "common/ModelInterfaces.h"
#include "engine/tags/TagDisplayCmds.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IImportFileCmdData.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/ISubject.h"
#include "platform/sdk/IUIDData.h"

namespace {

constexpr PMIID kTextEditProtocol = 580;

enum class Which { kDisplayed, kHilited, kChartDisplayed };

template <Which W>
class TagDisplayCmd : public Command {
public:
    explicit TagDisplayCmd(IPMUnknown* boss) : Command(boss) {}
    ~TagDisplayCmd() override = default;

protected:
    void DoExecute() override
    {
        InterfacePtr<IBoolData> value(this, IID_IBOOLDATA);
        InterfacePtr<IUIDData> target(this, IID_IUIDDATA);
        if (!value || !target)
            return;
        fTarget = target->GetRef();
        fValue = value->Get();
        InterfacePtr<IVXCVDocPrefs> prefs(fTarget, IID_IVXCVDOCPREFS);
        if (!prefs)
            return;
        if constexpr (W == Which::kDisplayed)
            prefs->SetTagsDisplayed(fValue);
        else if constexpr (W == Which::kHilited)
            prefs->SetTagsHilited(fValue);
        else
            prefs->SetHeronChartTagsDisplayed(fValue);
    }

    void DoNotify() override
    {
        if (!fTarget.db)
            return;
        if constexpr (W == Which::kDisplayed) {
            InterfacePtr<IDocument> doc(fTarget.db, fTarget.db->GetRootUID(), IID_IDOCUMENT);
            if (!doc)
                return;
            if (InterfacePtr<ISubject> subject{doc->GetDocWorkSpace(), IID_ISUBJECT})
                subject->Change(kVXCVTagDisplayedChange, IID_IVXCVDOCPREFS, this);
        } else {
            const ClassID change = W == Which::kHilited ? kVXCVTagHilitedChange : kVXCVChartTagsDisplayedChange;
            if (InterfacePtr<IVXCVDocPrefs>(fTarget, IID_IVXCVDOCPREFS))
                if (InterfacePtr<ISubject> subject{fTarget, IID_ISUBJECT})
                    subject->Change(change, IID_IVXCVDOCPREFS, this);
            if (InterfacePtr<ISubject> subject{fTarget, IID_ISUBJECT})
                subject->Change(change, kTextEditProtocol, this);
        }
    }

    PMString* CreateName() override
    {
        const char* key = W == Which::kDisplayed ? "0x1B9B00kVXCVSetTagDisplayedSequenceStringKey"
                          : W == Which::kHilited ? "0x1B9B00kVXCVSetTagHilitedSequenceStringKey"
                                                 : "0x1B9B00kVXCVSetHeronChartTagsDisplayedSequenceStringKey";
        auto* name = new PMString(key);
        name->SetTranslatable(1);
        return name;
    }

private:
    UIDRef fTarget;
    int16 fValue = 0;
};

using VXCVSetTagDisplayedCmd = TagDisplayCmd<Which::kDisplayed>;
using VXCVSetTagHilitedCmd = TagDisplayCmd<Which::kHilited>;
using VXCVSetHeronChartTagsDisplayedCmd = TagDisplayCmd<Which::kChartDisplayed>;
CREATE_PMINTERFACE(VXCVSetTagDisplayedCmd, kVXCVSetTagDisplayedCmdImpl);
CREATE_PMINTERFACE(VXCVSetTagHilitedCmd, kVXCVSetTagHilitedCmdImpl);
CREATE_PMINTERFACE(VXCVSetHeronChartTagsDisplayedCmd, kVXCVSetHeronChartTagsDisplayedCmdImpl);

}  // namespace

void AddTagDisplayCommandClasses(PlugInInfo& info)
{
    const std::pair<ClassID, ImplementationID> cmds[] = {
        {kVXCVSetTagDisplayedCmdBoss, kVXCVSetTagDisplayedCmdImpl},
        {kVXCVSetTagHilitedCmdBoss, kVXCVSetTagHilitedCmdImpl},
        {kVXCVSetHeronChartTagsDisplayedCmdBoss, kVXCVSetHeronChartTagsDisplayedCmdImpl},
    };
    for (const auto& [cls, impl] : cmds)
        info.DefineClass(cls, kInvalidClass,
                         {{IID_ICOMMAND, impl}, {IID_IBOOLDATA, kBoolDataImpl}, {IID_IUIDDATA, kUIDDataImpl}});
}
