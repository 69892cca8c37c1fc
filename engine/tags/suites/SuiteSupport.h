// What the three concrete suites share: the session's data-tag manager with
// the tag texts of the current mode, the test of an own tag, and the
// first-occurrence machinery of one selection merge.
//
// A FirstOnScope makes the tracker current from construction to
// destruction, so that no tracker is current and firstOnSecondPass is clear
// once a merge has ended, however it ended.
#pragma once

#include <memory>

#include "engine/run/FirstOnLinks.h"
#include "engine/run/MergeJobState.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/ProductMode.h"
#include "engine/tags/DataTagAttributes.h"
#include "engine/tags/DataTagManager.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/ISession.h"

namespace suites {

struct TagContext {
    InterfacePtr<IVXCVDataTagManager> manager{QueryDataTagManager()};
    tagDataRec info;
    // False without a session or manager; otherwise the texts are filled.
    bool Ready()
    {
        if (!GetExecutionContextSession() || !manager)
            return false;
        Refill();
        return true;
    }
    void Refill() { InitDataTagInfo(info, GetCurrentProductMode()); }
};

inline bool IsOwnProduct(const PMString& owner) { return owner == PMString(GetProductName()); }

class FirstOnScope {
public:
    explicit FirstOnScope(IDataBase* db) : fTracker(db ? new FirstOnLinkTracker(db, db->GetRootUID()) : nullptr)
    {
        mergeRunState& run = GetMergeRunState();
        run.currentFirstOnTracker = fTracker.get();
        run.firstOnLinkCount = 0;
        run.firstOnSecondPass = 0;
    }
    ~FirstOnScope()
    {
        mergeRunState& run = GetMergeRunState();
        run.currentFirstOnTracker = nullptr;
        run.firstOnSecondPass = 0;
    }
    FirstOnScope(const FirstOnScope&) = delete;
    FirstOnScope& operator=(const FirstOnScope&) = delete;
    // After the first pass: true when the links put off need a second pass,
    // which is then set up.
    static bool NeedsSecondPass()
    {
        mergeRunState& run = GetMergeRunState();
        if (run.firstOnSecondPass != 0 || run.firstOnLinkCount == 0)
            return false;
        run.firstOnLinkCount = 0;
        run.firstOnSecondPass = 1;
        return true;
    }

private:
    std::unique_ptr<FirstOnLinkTracker> fTracker;
};

}  // namespace suites
