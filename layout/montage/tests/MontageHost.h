// The group-picture plug-in's host tests' fixture: the real montagekit
// beside the real engine in the real host (busstubs for the rest, without
// their 'WZKE' receiver), scratch documents, frames and group-picture files.
#pragma once

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "common/ModuleBus.h"
#include "platform/host/Documents.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IMasterSpread.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ITransform.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/TransformUtils.h"
#include "platform/sdk/Utils.h"
#include "common/KeyedRecordStore.h"
#include "common/PluginFamilies.h"
#include "layout/montage/MontageShell.h"
#include "tests/support/FoundationTestFolders.h"
#include "tests/support/HostFixture.h"


namespace montage_test {

namespace fs = std::filesystem;
// These IDs are spelled out as numbers instead of being taken from montage_ids, so a change of an
// ID there is not followed here.
constexpr PMIID kFrameTagDataIID = 0x129A03;
constexpr PMIID kUtilsIID = 0x129A04;
constexpr PMIID kFileDataIID = 0x129A05;
constexpr PMIID kNameDataIID = 0x129A06;

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, so
// callers check the size before they index into the result.
inline std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// No bounds are checked: b must hold at least at + sizeof(T) bytes.
template <class T>
T At(const std::string& b, size_t at)
{
    T v;
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}

// Counts the warnings since the log was last cleared. Alerts of other kinds add 0.
inline int Warnings()
{
    int n = 0;
    for (const AlertRecord& a : AlertLog::Records())
        n += a.kind == AlertKind::Warning;
    return n;
}

// The result is in pasteboard coordinates, so items and pages can be compared directly. For a
// turned item it is the upright box around the turned shape, which is larger than the item itself.
inline PMRect Bounds(const UIDRef& item)
{
    InterfacePtr<IGeometry> g(item, IID_IGEOMETRY);
    return g ? InnerToPasteboardMatrix(item).TransformRect(g->GetPathBoundingBox()) : PMRect();
}
// The inner top-left corner on the pasteboard: where an unturned item's
// corner went when it was turned.
inline PMPoint Corner(const UIDRef& item)
{
    // The geometry is used without a test, so the item must have one.
    InterfacePtr<IGeometry> g(item, IID_IGEOMETRY);
    const PMRect r = g->GetPathBoundingBox();
    return InnerToPasteboardMatrix(item).Transform(PMPoint(r.left, r.top));
}
inline PMReal Rotation(const UIDRef& item)
{
    InterfacePtr<ITransform> t(item, IID_ITRANSFORM);
    return t ? t->GetItemRotationAngle() : 0;
}

class MontageHost : public test_support::BusStubsHost {
protected:
    MontageHost() : BusStubsHost("montage-host") {}

    void SetUp() override
    {
        BusStubsHost::SetUp();
        Start();
    }
    void Start()
    {
        // The variable is set just around the start, so that it reaches this host and no later
        // one. It is unset before the assertion, which would otherwise return from Start with the
        // variable still in place.
        setenv(kBusStubsWithoutVariable, "WZKE", 1);
        const auto started = StartHost({"montagekit.so", "vdpcore.so", "slugtags.so", "busstubs.so"});
        unsetenv(kBusStubsWithoutVariable);
        ASSERT_TRUE(started);
    }

    fs::path PrefsFile() const { return root / "Application Data" / "Tarnell" / "Config" / "ZPX Montage.prf"; }
    // Restarts the host with one byte of the settings file changed.
    void RestartWith(size_t at, uint8 value)
    {
        // The settings are read at start-up, so the host is stopped before the file is changed and
        // started afterwards. The size check also guards the index at.
        host.Stop();
        std::string b = ReadAll(PrefsFile());
        ASSERT_EQ(b.size(), 324u);
        b[at] = char(value);
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the host reads the file again.
        std::ofstream(PrefsFile(), std::ios::binary | std::ios::trunc) << b;
        Start();
    }

    UIDRef NewDoc(int32 pages = 1)
    {
        host::NewDocumentOptions options;
        options.pageCount = pages;
        UIDRef doc;
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns nothing.
        EXPECT_EQ(host::NewDocument(&doc, options), kSuccess);
        return doc;
    }
    // A graphic frame at a rectangle of the page (page coordinates).
    UIDRef Frame(const UIDRef& doc, const PMRect& box, int32 page = 0, const std::string& content = "")
    {
        // The box is shifted by the page's corner: if the page began at 600, a left edge of 100
        // would be created at 700. The content is the path of a file to place, and an empty one
        // leaves the frame empty.
        const UID p = host::PageUID(doc, page);
        const PMRect b = host::PageBounds(doc, p);
        return UIDRef(doc.GetDataBase(),
                      host::CreateGraphicFrame(doc, p,
                                               PMRect(b.left + box.left, b.top + box.top, b.left + box.right,
                                                      b.top + box.bottom),
                                               content));
    }
    // A group-picture file of frames at those boxes, saved from a scratch document.
    fs::path SaveFile(const std::string& name, const std::vector<PMRect>& boxes)
    {
        const UIDRef doc = NewDoc();
        UIDList items(doc.GetDataBase());
        for (const PMRect& b : boxes)
            items.Append(Frame(doc, b).GetUID());
        const fs::path file = root / name;
        IDFile target(file.string());
        EXPECT_EQ(Utils<IMontageUtils>()->SaveMontageFile(&items, &target), kSuccess);
        // Closing the scratch document lets tests that count open documents see just their own.
        host::CloseDocument(doc);
        return file;
    }

    // Arguments are numbered by their position, and a null pointer still takes up its place.
    // Leaving one out would shift all that follow it.
    int32 Send(int32 code, std::initializer_list<const void*> args)
    {
        ModuleRequest request(code);
        int32 k = 0;
        for (const void* a : args)
            request.SetArg(k++, a);
        request.Send(kVdpcoreRoutingCodes, kMontageModuleCode);
        return request.Status();
    }
    // Request 56 as the engine sends it: no point, no inline placement.
    int32 Place(const UIDRef& doc, UIDRef* frame, const fs::path& file, int16 action = 0, uint8 group = 0,
                int16 arrange = 0)
    {
        // The request holds addresses of this local and of the parameters, which is enough because
        // Send answers before they go out of scope.
        const IDFile f(file.string());
        return Send(56, {&doc, frame, nullptr, nullptr, &f, &action, &group, &arrange, nullptr, nullptr, nullptr});
    }
    // A frame's keyed blob as bytes.
    std::string BlobOf(const UIDRef& item)
    {
        InterfacePtr<IPluginFrameTagData> tag(item, kFrameTagDataIID);
        // The length is passed on explicitly because the blob contains zero bytes, at which a
        // plain C string would end.
        return tag && tag->GetData() ? std::string(tag->GetData(), size_t(tag->GetDataSize())) : std::string();
    }
};


inline std::string FileMark(const UIDRef& item)
{
    InterfacePtr<IMontageFileData> mark(item, kFileDataIID);
    return mark ? mark->Get().GetPath() : "<none>";
}

}  // namespace montage_test
