// The module 'WZKE': requests 56 to 65 turned into calls of IMontageUtils.
// Arguments are pointers at the ModuleParams offsets 584 + 8k; the reply
// area is not used; every answer goes into the message status.
//
//   56  place a file: k0 document, k1 frame (in: the frame, out: the
//       picture), k2 k3 x and y (PMReal*, null: no point), k4 IDFile*,
//       k5 int16* frame action, k6 uint8* group with frame, k7 int16*
//       arrangement, k8 k9 k10 uint32* text offset, text length, page
//       (null: -2, 0, 0)
//   57  the same with a master spread's name (Pascal string) at k4 and no k10
//   58  k0 frame; out k1 bool placed, k2 bool the settings' remove flag
//   59  k0 frame: deletes the picture placed for it
//   60  out k0 k1 k2 k3 bytes of the state flags (none here: zeros)
//   61 to 65  nothing on a server (no state flags, no dialog)
#include "common/ModuleBus.h"
#include "common/StringHelpers.h"
#include "layout/montage/MontageShell.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/Utils.h"

namespace {

template <class T>
T* Arg(const ModuleMessage* m, int32 k)
{
    return m->params ? m->params->ArgAs<T>(k) : nullptr;
}

template <class T>
T ValueAt(const ModuleMessage* m, int32 k, T absent)
{
    const T* p = Arg<const T>(m, k);
    return p ? *p : absent;
}

int32 Place(const ModuleMessage* m, bool fromMaster)
{
    Utils<IMontageUtils> utils;
    if (!utils)
        return kFailure;
    const UIDRef* document = Arg<const UIDRef>(m, 0);
    UIDRef* frame = Arg<UIDRef>(m, 1);
    const PMReal* x = Arg<const PMReal>(m, 2);
    const PMReal* y = Arg<const PMReal>(m, 3);
    const int16 frameAction = ValueAt<int16>(m, 5, 0);
    const bool groupWithFrame = ValueAt<uint8>(m, 6, 0) != 0;
    const int16 arrangement = ValueAt<int16>(m, 7, 0);
    const int32 textOffset = int32(ValueAt<uint32>(m, 8, uint32(-2)));
    const int32 textLength = int32(ValueAt<uint32>(m, 9, 0));
    if (fromMaster) {
        PMString name;
        if (const uint8* p = Arg<const uint8>(m, 4))
            PMStringFromPStr(name, p, false);
        return utils->PlaceMontageFromMaster(document, frame, x, y, &name, frameAction, groupWithFrame, arrangement,
                                             textOffset, textLength);
    }
    const int32 page = int32(ValueAt<uint32>(m, 10, 0));
    return utils->PlaceMontageInFrame(document, frame, x, y, Arg<const IDFile>(m, 4), frameAction, groupWithFrame,
                                      arrangement, textOffset, textLength, page);
}

}  // namespace

int32 DispatchMontageMessage(ModuleMessage* m)
{
    int32 status = montage_status::kUnknownRequest;
    switch (m->requestCode) {
    case 1:
        status = 0;
        break;
    case 56:
    case 57:
        status = Place(m, m->requestCode == 57);
        break;
    case 58: {
        Utils<IMontageUtils> utils;
        bool placed = false, remove = false;
        status = utils ? utils->IsMontageItem(Arg<const UIDRef>(m, 0), &placed, &remove) : kFailure;
        if (bool* out = Arg<bool>(m, 1))
            *out = placed;
        if (bool* out = Arg<bool>(m, 2))
            *out = remove;
        break;
    }
    case 59: {
        Utils<IMontageUtils> utils;
        status = utils ? utils->DeleteMontageItem(Arg<const UIDRef>(m, 0)) : kFailure;
        break;
    }
    case 60:
        // No object of this host keeps the state flags: four zeros.
        for (int32 k = 0; k < 4; ++k)
            if (uint8* out = Arg<uint8>(m, k))
                *out = 0;
        status = 0;
        break;
    case 61:
    case 62:
    case 63:
    case 64:
    case 65:
        status = 0;
        break;
    default:
        break;
    }
    m->status = status;
    return status;
}
