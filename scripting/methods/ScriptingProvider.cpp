// The scripting plug-in's script provider and its publishing table (see
// ScriptingProvider.h). A method is one element of the table below and one
// case of HandleMethod.
#include "scripting/core/ScriptingProvider.h"

#include "platform/sdk/CScriptProvider.h"
#include "platform/sdk/ScriptPublishing.h"
#include "scripting/core/ScriptingIDs.h"

namespace {

const ScriptPublishing kPublishing{scripting_ids::kScriptProviderBoss, {}};

class ZPXScriptProvider : public CScriptProvider {
public:
    explicit ZPXScriptProvider(IPMUnknown* boss) : CScriptProvider(boss) {}
};

CREATE_PMINTERFACE(ZPXScriptProvider, scripting_ids::kScriptProviderImpl);

}  // namespace

const ScriptPublishing& GetScriptingPublishing() { return kPublishing; }
