// Fitting a frame's content: five fitting commands and the position command,
// and the frame-content utility that runs them. Scaling and moving act on the
// content's inner-to-parent matrix (the frame's inner coordinates); fitting
// the frame to its content changes the frame's bounds.
#include "GraphicsModel.h"
#include "PlacementSupport.h"

#include <algorithm>

#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IFrameContentUtils.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/ITransform.h"
#include "platform/sdk/TransformUtils.h"

namespace {

using namespace host;

// Runs fitting requests from a list of item UIDs down to a new content matrix or new frame bounds.
// The utility class turns a request into a command through Run, and the command resolves each UID
// to a frame and its content and hands the pair to FitOne, where all the geometry is done. The
// enum value is a template argument, so the commands share one body and differ only in the case
// FitOne picks and the change they announce. Position also reads its reference point and offset
// from a data interface on the command itself.
enum class Fit { ContentToFrame, FrameToContent, ContentProp, FillProp, Center, Position };

class PositionContentCmdData : public CPMUnknown<IPositionContentCmdData> {
public:
    explicit PositionContentCmdData(IPMUnknown* boss) : CPMUnknown<IPositionContentCmdData>(boss) {}
    void Set(int32 referencePoint, const PMPoint& offset) override
    {
        fReference = referencePoint;
        fOffset = offset;
    }
    // Zero is the only value FitOne accepts, and it means the left-top corner of the content's
    // bounding box. Another value makes the command fail at the first item that has content.
    int32 fReference = 0;
    // Measured from the frame's left-top corner, in the content's parent coordinates.
    PMPoint fOffset;
};
CREATE_PMINTERFACE(PositionContentCmdData, kPositionContentCmdDataImpl);

// Fits one content in its frame; false when the host refuses.
bool FitOne(IDataBase* db, const place::FrameAndContent& fc, Fit how, const PositionContentCmdData* pos)
{
    InterfacePtr<IGeometry> frameGeo(db, fc.frame, IID_IGEOMETRY);
    InterfacePtr<IGeometry> geo(db, fc.content, IID_IGEOMETRY);
    InterfacePtr<ITransform> t(db, fc.content, IID_ITRANSFORM);
    if (!frameGeo || !geo || !t)
        return false;
    const PMRect R = frameGeo->GetPathBoundingBox();   // the content's parent coordinates
    const PMMatrix M = t->GetInnerToParentMatrix();
    // The content's box is brought into the same coordinates as R so that the two can be compared.
    // For rotated content this is the upright box around it, not its own outline.
    const PMRect B = M.TransformRect(geo->GetPathBoundingBox());
    if (how == Fit::FrameToContent) {
        if (place::IsLocked(db, fc.frame) || B.IsEmpty())
            return false;
        // B is in the frame's inner coordinates, so it goes through the frame's own matrix to the
        // spread before becoming the bounds. The content's matrix is left alone here.
        frameGeo->SetBounds(InnerToSpreadMatrix(frameGeo.get()).TransformRect(B));
        return true;
    }
    const PMReal w = B.Width(), h = B.Height();
    // Factors are applied left to right after M: move the box's left-top corner to the origin,
    // scale there, then move it to the target point. Scaling without the first move would also
    // shift the box by the scale factor.
    auto scaled = [&](PMReal sx, PMReal sy, PMPoint at) {
        return M * PMMatrix::Translation(-B.left, -B.top) * PMMatrix::Scaling(sx, sy) * PMMatrix::Translation(at.x, at.y);
    };
    PMMatrix N = M;
    switch (how) {
    case Fit::ContentToFrame:
        // An empty box would cause a division by zero below.
        if (w <= 0 || h <= 0)
            return false;
        N = scaled(R.Width() / w, R.Height() / h, R.LeftTop());
        break;
    case Fit::ContentProp:
    case Fit::FillProp: {
        if (w <= 0 || h <= 0)
            return false;
        const PMReal sx = R.Width() / w, sy = R.Height() / h;
        // The smaller ratio keeps the content inside the frame, the larger covers it. With a 200 x
        // 100 frame and 100 x 100 content the ratios are 2 and 1, so ContentProp keeps 100 x 100
        // and FillProp gives 200 x 200. Both align to the left-top corner, not the centre.
        const PMReal s = how == Fit::ContentProp ? std::min(sx, sy) : std::max(sx, sy);
        N = scaled(s, s, R.LeftTop());
        break;
    }
    case Fit::Center:
        // Half the difference of the edge sums is the distance between centres: a frame from 0 to
        // 100 and content from 10 to 50 give (100 - 60) / 2 = 20, so the content lands at 30 to
        // 70.
        N = M * PMMatrix::Translation((R.left + R.right - B.left - B.right) / 2, (R.top + R.bottom - B.top - B.bottom) / 2);
        break;
    case Fit::Position:
        if (!pos || pos->fReference != 0)
            return false;
        // With the frame's left at 10, an x offset of 5 and the content's left at 40, the shift is
        // -25 and the content starts at 15.
        N = M * PMMatrix::Translation(R.left + pos->fOffset.x - B.left, R.top + pos->fOffset.y - B.top);
        break;
    default:
        return false;
    }
    // A frame of zero width or height gives a zero scale, and the content's matrix could then no
    // longer be inverted.
    if (N.Determinant() == 0)
        return false;
    t->SetInnerToParentMatrix(N);
    return true;
}

// Change is the command's own class ID value, which DoNotify sends as the change.
template <Fit How, uint32 Change>
class FitCmd : public Command {
public:
    explicit FitCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        IDataBase* db = fItemList.GetDataBase();
        if (!db || fItemList.IsEmpty())
            return place::Fail();
        InterfacePtr<IPositionContentCmdData> data(this, IID_IPOSITIONCONTENTCMDDATA);
        // The cast relies on DefineFittingClasses pairing this interface with
        // PositionContentCmdData. The other five commands have no such interface, so pos is null
        // there and FitOne ignores it.
        const auto* pos = static_cast<const PositionContentCmdData*>(data.get());
        for (UID uid : fItemList) {
            place::FrameAndContent fc;
            if (!place::ResolveFrameAndContent(db, uid, &fc))
                continue;   // nothing to fit
            // Unlike an item without content, a refusal ends the loop, and the items after it are
            // not fitted.
            if (!FitOne(db, fc, How, pos))
                return place::Fail();
        }
    }
    void DoNotify() override
    {
        IDataBase* db = fItemList.GetDataBase();
        place::Announce(db, db->GetRootUID(), ClassID(Change), IID_IGEOMETRY, this);
    }
    PMString* CreateName() override { return new PMString("Fitting"); }
};

using FitContentToFrameCmd = FitCmd<Fit::ContentToFrame, kFitContentToFrameCmdBoss.v>;
using FitFrameToContentCmd = FitCmd<Fit::FrameToContent, kFitFrameToContentCmdBoss.v>;
using FitContentPropCmd = FitCmd<Fit::ContentProp, kFitContentPropCmdBoss.v>;
using FillFramePropCmd = FitCmd<Fit::FillProp, kFillFramePropCmdBoss.v>;
using CenterContentCmd = FitCmd<Fit::Center, kCenterContentInFrameCmdBoss.v>;
using PositionContentCmd = FitCmd<Fit::Position, kPositionContentCmdBoss.v>;
CREATE_PMINTERFACE(FitContentToFrameCmd, kFitContentToFrameCmdImpl);
CREATE_PMINTERFACE(FitFrameToContentCmd, kFitFrameToContentCmdImpl);
CREATE_PMINTERFACE(FitContentPropCmd, kFitContentPropCmdImpl);
CREATE_PMINTERFACE(FillFramePropCmd, kFillFramePropCmdImpl);
CREATE_PMINTERFACE(CenterContentCmd, kCenterContentInFrameCmdImpl);
CREATE_PMINTERFACE(PositionContentCmd, kPositionContentCmdImpl);

ErrorCode Run(ClassID cls, const UIDList& items)
{
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(cls));
    if (!cmd)
        return kFailure;
    cmd->SetItemList(items);
    return CmdUtils::ProcessCommand(cmd);
}

// Position has no method here, since Run passes only an item list and has no way to set the
// offset.
class FrameContentUtilsImpl : public CPMUnknown<IFrameContentUtils> {
public:
    explicit FrameContentUtilsImpl(IPMUnknown* boss) : CPMUnknown<IFrameContentUtils>(boss) {}
    ErrorCode FitContentToFrame(const UIDList& items) const override { return Run(kFitContentToFrameCmdBoss, items); }
    ErrorCode FitFrameToContent(const UIDList& items) const override { return Run(kFitFrameToContentCmdBoss, items); }
    ErrorCode FitContentProp(const UIDList& items) const override { return Run(kFitContentPropCmdBoss, items); }
    ErrorCode FillFrameProp(const UIDList& items) const override { return Run(kFillFramePropCmdBoss, items); }
    ErrorCode CenterContentInFrame(const UIDList& items) const override { return Run(kCenterContentInFrameCmdBoss, items); }
};
CREATE_PMINTERFACE(FrameContentUtilsImpl, kFrameContentUtilsImpl);

}  // namespace

namespace host {

void DefineFittingClasses()
{
    using hostsdk::DefineClass;
    // The position command is defined separately below because it carries a second interface for
    // its data.
    const std::pair<ClassID, ImplementationID> commands[] = {
        {kFitContentToFrameCmdBoss, kFitContentToFrameCmdImpl}, {kFitFrameToContentCmdBoss, kFitFrameToContentCmdImpl},
        {kFitContentPropCmdBoss, kFitContentPropCmdImpl},       {kFillFramePropCmdBoss, kFillFramePropCmdImpl},
        {kCenterContentInFrameCmdBoss, kCenterContentInFrameCmdImpl},
    };
    for (const auto& [cls, impl] : commands)
        DefineClass({cls, kInvalidClass, {{IID_ICOMMAND, impl}}});
    DefineClass({kPositionContentCmdBoss, kInvalidClass,
                 {{IID_ICOMMAND, kPositionContentCmdImpl}, {IID_IPOSITIONCONTENTCMDDATA, kPositionContentCmdDataImpl}}});
    DefineClass({kUtilsBoss, kInvalidClass, {{IID_IFRAMECONTENTUTILS, kFrameContentUtilsImpl}}, true});
}

}  // namespace host
