// Plug-ins' way to set the host's one selection (ISelectUtils.h), over the
// selection that tests and scripts set (Selections.h).
#include "platform/host/Selections.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/ISelectUtils.h"
#include "platform/sdk/ObjectModel.h"

namespace {

// Passes a plug-in's selection request on to the host's one selection after a short check: a list
// needs items and a database, a story needs a UID valid in its database. A refused request returns
// 0 and leaves the former selection in place.
class SelectUtilsImpl : public CPMUnknown<ISelectUtils> {
public:
    explicit SelectUtilsImpl(IPMUnknown* boss) : CPMUnknown<ISelectUtils>(boss) {}
    bool16 SelectPageItems(const UIDList& items) override
    {
        if (items.IsEmpty() || !items.GetDataBase())
            return 0;
        host::selection::SelectItems(items.GetDataBase(), std::vector<UID>(items.begin(), items.end()));
        return 1;
    }
    bool16 SelectStoryText(const UIDRef& story, int32 start, int32 length, UID frame) override
    {
        if (!story.db || !story.db->IsValidUID(story.uid))
            return 0;
        // The two clamps are independent of each other: start -3 with length 5 selects from 0 and
        // still takes length 5.
        host::selection::SelectText(story.db, story.uid, start < 0 ? 0 : start, length < 0 ? 0 : length, frame);
        return 1;
    }
};
CREATE_PMINTERFACE(SelectUtilsImpl, kSelectUtilsImpl);

}  // namespace

namespace host {
void DefineSelectUtilsClasses()
{
    hostsdk::DefineClass({kUtilsBoss, kInvalidClass, {{IID_ISELECTUTILS, kSelectUtilsImpl}}, true});
}
}  // namespace host
