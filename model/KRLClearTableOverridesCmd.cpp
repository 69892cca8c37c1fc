// The command that clears table attribute overrides: the engine processes
// it on tables with a list holding a data-tag table attribute when it
// removes their data tag. Its data is the list (KRLClearTableOverridesCmdData).
#include "model/SlugTagsIDs.h"
#include "platform/sdk/AttributeBossList.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/ITableModel.h"

namespace {

class KRLClearTableOverridesCmdData : public CPMUnknown<IKRLClearTableOverridesCmdData> {
public:
    explicit KRLClearTableOverridesCmdData(IPMUnknown* boss) : CPMUnknown<IKRLClearTableOverridesCmdData>(boss)
    {
        fList.ClearAllOverrides();
    }
    void SetAttributeList(const AttributeBossList& list) override { fList = list; }
    const AttributeBossList* GetAttributeList() const override { return &fList; }

private:
    AttributeBossList fList;
};
CREATE_PMINTERFACE(KRLClearTableOverridesCmdData, kKRLClearTableOverridesCmdDataImpl);

class KRLClearTableOverridesCmd : public Command {
public:
    explicit KRLClearTableOverridesCmd(IPMUnknown* boss) : Command(boss) {}
    ~KRLClearTableOverridesCmd() override = default;

protected:
    bool16 LowMemIsOK() const override { return 0; }

    // A table that cannot be cleared fails the command; the host then puts
    // back the tables cleared before it, so a failure changes nothing.
    void DoExecute() override
    {
        InterfacePtr<IKRLClearTableOverridesCmdData> data(this, IID_IKRLCLEARTABLEOVERRIDESCMDDATA);
        if (fItemList.IsEmpty() || !data)
            return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        const AttributeBossList list = *data->GetAttributeList();
        if (list.CountBosses() == 0)
            return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        IDataBase* db = fItemList.GetDataBase();
        for (UID uid : fItemList) {
            InterfacePtr<ITableAttrModifier> table(db, uid, IID_ITABLEATTRMODIFIER);
            if (!db || !table)
                return ErrorUtils::PMSetGlobalErrorCode(kFailure);
            table->ClearOverrides(list);
        }
    }
    void DoNotify() override {}
    PMString* CreateName() override
    {
        auto* name = new PMString(kClearTableOverridesCmdKey);
        name->SetTranslatable(1);
        return name;
    }
};
CREATE_PMINTERFACE(KRLClearTableOverridesCmd, kKRLClearTableOverridesCmdImpl);

}  // namespace
