// Requests about the engine itself rather than a document: the two product
// mode switches (1262, 1263), the display flags a script reads before it
// shows anything (1256), and the codes that are only accepted (549, and 571,
// the optimiser's own code).
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/ProductMode.h"
#include "engine/requests/RequestHandlers.h"

namespace {

// The general-preferences byte that 1288 answers through its ninth argument.
constexpr int32 kPrefsDisplayFlag = 22388;

}  // namespace

std::optional<int16> HandleNoOperation(EngineRequest&) { return int16(0); }

// p0 int16 out: the display flag (always 0 in Tarifex mode); p1 int16 out:
// the product mode. Either may be null.
std::optional<int16> HandleGetDisplayFlags(EngineRequest& request)
{
    const int16 mode = GetCurrentProductMode();
    if (int16* flag = request.ArgAs<int16>(0))
        *flag = mode == kTarifexMode ? 0 : GetAppPrefs().GetByte(kPrefsDisplayFlag);
    if (int16* out = request.ArgAs<int16>(1))
        *out = mode;
    return int16(0);
}

std::optional<int16> HandleSwitchToTarifexMode(EngineRequest&) { return SetProductMode(kTarifexMode, 1); }

std::optional<int16> HandleSwitchToCorvaneMode(EngineRequest&) { return SetProductMode(kCorvaneMode, 1); }
