// The copy-fit tag's adornment: a small icon inside the top-right corner of
// every tagged frame, drawn by the layout view only (not in export or
// print). The icon keeps its pixel size at any zoom: its right edge one
// view pixel left of the frame's right edge, its top two view pixels below
// the frame's top, mirrored with the frame.
#include "layout/textrim/TextrimIDs.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/IAdornmentShape.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/TransformUtils.h"

namespace {

constexpr ImplementationID kTagAdornmentImpl = 0xF4B13;
constexpr int32 kPassMask = 0x1A00;

// The icon, in pixels: a plum square with a white T.
struct IconRect {
    PMReal x, y, w, h;
    bool white;
};
constexpr PMReal kIconWidth = 12, kIconHeight = 10;
constexpr IconRect kIcon[] = {{0, 0, kIconWidth, kIconHeight, false}, {2, 2, 8, 2, true}, {5, 4, 2, 4, true}};

class TextrimFrameTagAdornment : public CPMUnknown<IAdornmentShape> {
public:
    explicit TextrimFrameTagAdornment(IPMUnknown* boss) : CPMUnknown<IAdornmentShape>(boss) {}

    int32 GetDrawOrderBits() const override { return kAdornmentDrawOrderAfterItem; }

    void Draw(IPMUnknown* shape, int32, IGraphicsPort* port, int32 flags) override
    {
        if ((flags & kPassMask) != kDrawFlagLayoutView || !port || !shape)
            return;
        InterfacePtr<IGeometry> geometry(static_cast<IGeometry*>(shape->QueryInterface(IID_IGEOMETRY)));
        if (!geometry)
            return;
        const PMRect box = geometry->GetPathBoundingBox();
        const PMMatrix toView = InnerToSpreadMatrix(shape) * port->GetTransform();
        const PMReal sx = toView.a >= -1e-8 ? 1 : -1, sy = toView.d >= -1e-8 ? 1 : -1;
        const PMPoint corner = toView.Transform({box.right, box.top});
        const PMMatrix icon(sx, 0, 0, sy, corner.x - sx * (kIconWidth + 1), corner.y + sy * 2);
        port->gsave();
        port->concat(port->GetTransform().Inverse());   // pixels from here on
        port->concat(icon);
        for (const IconRect& r : kIcon) {
            if (r.white)
                port->setrgbcolor(1, 1, 1);
            else
                port->setrgbcolor(0.55, 0.15, 0.45);
            port->newpath();
            port->rectanglepath(r.x, r.y, r.w, r.h);
            port->fill();
        }
        port->grestore();
    }

    PMRect GetPaintedBounds(IPMUnknown*, int32, const PMRect& bounds, const PMMatrix&) override { return bounds; }
};
CREATE_PMINTERFACE(TextrimFrameTagAdornment, kTagAdornmentImpl);

}  // namespace

void AddTextrimTagAdornment(PlugInInfo& info)
{
    info.DefineClass(textrim_ids::kTagAdornmentBoss, kInvalidClass, {{IID_IADORNMENTSHAPE, kTagAdornmentImpl}});
}
