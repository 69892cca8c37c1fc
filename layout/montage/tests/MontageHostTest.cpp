// The group-picture plug-in (montagekit) in the real host beside the real
// engine: its settings file, saving items as group-picture files and
// masters, imports by requests 56 to 60 (also sent by the engine's
// senders), the marks tying a picture to its frame, and 'MTsd' from a script.
#include <gtest/gtest.h>

#include <algorithm>

#include "MontageHost.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IImportFileCmdData.h"
#include "platform/sdk/ILockPosition.h"
#include "tests/support/KeptCopies.h"
#include "tests/support/TestPDFs.h"

namespace montage_test {
namespace {

// The first half checks the file that a first start writes. The second half swaps in other files
// and restarts: a file of the wrong version or length gives way to the defaults, and a valid one
// is left byte for byte.
TEST_F(MontageHost, StartUpWritesTheSettingsFileAndReplacesAnotherVersionOrAShortFile)
{
    const std::string b = ReadAll(PrefsFile());
    ASSERT_EQ(b.size(), 324u);
    // A length byte comes before the text: 7 and the seven letters of Montage make the 8 bytes
    // compared. The string at 48 works the same way, with 9 + 1 = 10 bytes.
    EXPECT_EQ(b.substr(0, 8), std::string("\x07Montage"));
    EXPECT_EQ(At<int32>(b, 32), 8);
    EXPECT_EQ(b.substr(48, 10), std::string("\x09Test Data"));
    const std::pair<size_t, int> bytes[] = {{304, 1}, {305, 0}, {306, 0}, {307, 1}, {312, 0}, {313, 1},
                                            {320, 1}, {321, 1}, {322, 1}, {323, 1}};
    // The cast makes a failure print a number instead of a character.
    for (const auto& [at, value] : bytes)
        EXPECT_EQ(uint8(b[at]), value) << at;
    EXPECT_EQ(At<int16>(b, 308), 0);
    EXPECT_EQ(At<int32>(b, 316), 0);
    EXPECT_EQ(Warnings(), 0);

    std::string kept = b;
    // This changes the low byte of the four-byte value at 316, which was 0, so the whole value
    // becomes 2. It sets the kept file apart from the defaults in b.
    kept[316] = 2;   // defaultArrangement 2: a valid file is read as it is
    struct Case {
        const char* what;
        std::string bytes;
        int warnings;
        std::string after;
    } cases[] = {
        // The reset alert, and the one that says where the file is kept.
        {"version 7", [&] { std::string v = b; v[32] = 7; return v; }(), 2, b},
        {"100 bytes with the right head", b.substr(0, 100), 2, b},
        {"a valid file padded with zeros", kept + std::string(100, '\0'), 2, b},
        {"a valid file", kept, 0, kept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The host is stopped before the file is replaced, and the log is cleared before the
        // start, so that the warnings counted belong to this start alone.
        host.Stop();
        AlertLog::Clear();
        std::ofstream(PrefsFile(), std::ios::binary | std::ios::trunc) << c.bytes;
        Start();
        EXPECT_EQ(Warnings(), c.warnings);
        if (c.warnings > 0)
            test_support::ExpectKeptOnce(PrefsFile(), c.bytes);
        // This holds for every case: a valid file gives no reason for a copy, and after a rejected
        // one no copy may remain beyond the one just checked.
        EXPECT_TRUE(test_support::KeptCopies(PrefsFile()).empty());
        // A rejected file is not salvaged in part. The padded one carries the arrangement 2, yet
        // the result is b, with 0 there.
        EXPECT_EQ(ReadAll(PrefsFile()), c.after);
    }
}

// Saves one or two items to a file, then opens that file to check the page size, the grouping, the
// mark and the centring. The last part checks that an empty target is refused without leaving a
// mark.
TEST_F(MontageHost, SavingSizesThePageGroupsAndCentresAndMarksTheItems)
{
    // The page is larger than the items' common box: 100 x 40 gives 124 x 64, 12 more on each
    // side, and 50 x 50 gives 80 x 80, 15 more on each side. The two boxes of the last case span
    // 50 to 150 and 60 to 100, again 100 x 40, so its page must equal the first one's.
    struct Case {
        const char* what;
        std::vector<PMRect> boxes;
        PMReal width, height;
        bool grouped;
    } cases[] = {
        {"one item 100 x 40", {PMRect(50, 60, 150, 100)}, 124, 64, false},
        {"one item 50 x 50", {PMRect(10, 10, 60, 60)}, 80, 80, false},
        {"two items 100 x 40", {PMRect(50, 60, 90, 80), PMRect(120, 90, 150, 100)}, 124, 64, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UIDRef doc = NewDoc();
        UIDList items(doc.GetDataBase());
        for (const PMRect& b : c.boxes)
            items.Append(Frame(doc, b).GetUID());
        const fs::path file = root / "picture.mt";
        // All cases save under the same name, so the file of the round before is removed first.
        fs::remove(file);
        IDFile target(file.string());
        ASSERT_EQ(Utils<IMontageUtils>()->SaveMontageFile(&items, &target), kSuccess);
        for (int32 i = 0; i < items.Length(); ++i)
            EXPECT_EQ(FileMark(items.GetRef(i)), file.string()) << "the saved items carry the file";
        // The one document still open is this case's own, which holds the source items.
        EXPECT_EQ(host::OpenDocuments().size(), 1u) << "the new document was closed";

        UIDRef saved;
        ASSERT_EQ(host::OpenDocument(target, &saved), kSuccess);
        ASSERT_EQ(host::PageCount(saved), 1);
        const UID page = host::PageUID(saved, 0);
        const PMRect pb = host::PageBounds(saved, page);
        EXPECT_NEAR(pb.right - pb.left, c.width, 1e-6);
        EXPECT_NEAR(pb.bottom - pb.top, c.height, 1e-6);
        const std::vector<UID> on = host::ItemsOnPage(saved, page);
        ASSERT_EQ(on.size(), 1u);
        const UIDRef copy(saved.GetDataBase(), on[0]);
        EXPECT_EQ(host::IsGroup(copy), c.grouped);
        InterfacePtr<IHierarchy> h(copy, IID_IHIERARCHY);
        // When the copies were grouped, the mark is looked for on the first item inside the group
        // and not on the group.
        const UIDRef marked = c.grouped ? UIDRef(saved.GetDataBase(), h->GetChildUID(0)) : copy;
        EXPECT_EQ(FileMark(marked), file.string()) << "the copies carry the mark";
        // The centres are compared on the pasteboard for both the copy and the page, so it does
        // not matter where the page lies. PageBounds above served for the size alone.
        const PMRect cb = Bounds(copy), pp = Bounds(UIDRef(saved.GetDataBase(), page));
        EXPECT_NEAR((cb.left + cb.right) / 2, (pp.left + pp.right) / 2, 1e-6) << "centred";
        EXPECT_NEAR((cb.top + cb.bottom) / 2, (pp.top + pp.bottom) / 2, 1e-6);
        host::CloseDocument(saved);
        host::CloseDocument(doc);
    }

    // Neither a path nor a name: 1, and nothing is marked.
    const UIDRef doc = NewDoc();
    const UIDRef item = Frame(doc, PMRect(10, 10, 60, 60));
    UIDList items(item);
    const PMString none;
    EXPECT_EQ(Utils<IMontageUtils>()->SaveMontageMaster(&items, &none), 1);
    const IDFile nowhere;
    EXPECT_EQ(Utils<IMontageUtils>()->SaveMontageFile(&items, &nowhere), 1);
    // A failed save may leave the global error set, since SaveMontageMaster does not clear it. It
    // is reset here so that the checks below start from success.
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    EXPECT_EQ(FileMark(item), "");
    InterfacePtr<IMontageNameData> name(item, kNameDataIID);
    ASSERT_TRUE(name);
    EXPECT_TRUE(name->Get().IsEmpty());
}

// The first save puts one item on the master and the second puts two there, one of them the same
// as before. Both saves go to the same document, so the number of masters shows whether the name
// was used again.
TEST_F(MontageHost, SavingTwiceUnderOneMasterNameReplacesThatMastersItems)
{
    const UIDRef doc = NewDoc();
    const int32 masters = int32(host::MasterSpreads(doc).size());
    const UIDRef a = Frame(doc, PMRect(10, 10, 110, 50));
    const UIDRef b = Frame(doc, PMRect(200, 10, 250, 60));
    const PMString name("Coupon");
    UIDList first(a);
    ASSERT_EQ(Utils<IMontageUtils>()->SaveMontageMaster(&first, &name), kSuccess);
    UIDList both(doc.GetDataBase());
    both.Append(a.GetUID());
    both.Append(b.GetUID());
    ASSERT_EQ(Utils<IMontageUtils>()->SaveMontageMaster(&both, &name), kSuccess);
    const std::vector<UID> all = host::MasterSpreads(doc);
    ASSERT_EQ(int32(all.size()), masters + 1) << "one master for the name";
    // The new master is expected at the end of the list, after those the document started with.
    InterfacePtr<IMasterSpread> master(doc.GetDataBase(), all.back(), IID_IMASTERSPREAD);
    ASSERT_TRUE(master);
    EXPECT_EQ(master->GetName().GetUTF8String(), "Coupon");
    EXPECT_TRUE(Utils<IMontageUtils>()->HasMontageMaster(&doc, &name));
    InterfacePtr<ISpread> spread(doc.GetDataBase(), all.back(), IID_ISPREAD);
    UIDList on(doc.GetDataBase());
    spread->GetItemsOnPage(0, &on, 0);
    // The second save makes one group of its two items. Had the first copy stayed, there would be
    // two items here.
    ASSERT_EQ(on.Length(), 1) << "the first save's copy is gone";
    EXPECT_TRUE(host::IsGroup(on.GetRef(0)));
    // The source item is marked with the name as well, not just its copy on the master.
    InterfacePtr<IMontageNameData> mark(a, kNameDataIID);
    EXPECT_EQ(mark->Get().GetUTF8String(), "Coupon");
}

// Imports into real documents, each case in a fresh one.
TEST_F(MontageHost, ImportsPlaceMoveTurnAndDealWithTheFrame)
{
    // The three boxes together span 0 to 100 by 0 to 40, which gives the 100 x 40 expected of the
    // placed group further down.
    const fs::path three = SaveFile("three.mt", {PMRect(0, 0, 40, 20), PMRect(60, 0, 100, 20), PMRect(0, 30, 100, 40)});
    const fs::path one = SaveFile("one.mt", {PMRect(0, 0, 50, 30)});

    {
        SCOPED_TRACE("a three-item file: one group at the frame, not scaled, marked with the file");
        const UIDRef doc = NewDoc();
        const UIDRef frame = Frame(doc, PMRect(100, 100, 300, 200));
        // The reference goes in as the frame and comes back as the picture, so a copy is sent and
        // frame stays usable for the checks.
        UIDRef picture = frame;
        ASSERT_EQ(Place(doc, &picture, three), 0);
        ASSERT_NE(picture.GetUID(), frame.GetUID()) << "the frame reference comes back as the picture";
        EXPECT_TRUE(host::IsGroup(picture));
        EXPECT_EQ(FileMark(picture), three.string());
        const PMRect pb = Bounds(picture), fb = Bounds(frame);
        // The frame is 200 x 100 and the picture 100 x 40. With equal top-left corners and the
        // picture's own size, it was neither stretched nor centred.
        EXPECT_NEAR(pb.left, fb.left, 1e-6);
        EXPECT_NEAR(pb.top, fb.top, 1e-6);
        EXPECT_NEAR(pb.right - pb.left, 100, 1e-6);
        EXPECT_NEAR(pb.bottom - pb.top, 40, 1e-6);
        EXPECT_EQ(host::OpenDocuments().size(), 1u) << "the file was closed again";

        // 58 finds it, 59 deletes it; a second import replaces the first.
        bool placed = false, remove = false;
        EXPECT_EQ(Send(58, {&frame, &placed, &remove}), 0);
        EXPECT_TRUE(placed);
        EXPECT_TRUE(remove);
        // The second import is again given the frame and not the first picture: it is through the
        // frame's record that the earlier picture is found.
        UIDRef again = frame;
        ASSERT_EQ(Place(doc, &again, one), 0);
        EXPECT_FALSE(doc.GetDataBase()->IsValidUID(picture.GetUID())) << "the first picture was deleted";
        EXPECT_FALSE(host::IsGroup(again)) << "one item: the copy itself";
        EXPECT_EQ(Send(59, {&frame}), 0);
        EXPECT_FALSE(doc.GetDataBase()->IsValidUID(again.GetUID()));
        // The picture is gone, so whatever UID the frame's record still gives no longer passes as
        // a picture.
        EXPECT_EQ(Send(58, {&frame, &placed, &remove}), 0);
        EXPECT_FALSE(placed);
        EXPECT_EQ(Send(59, {&frame}), 0) << "nothing to delete";
    }
    {
        SCOPED_TRACE("a picture owned by another frame is neither found nor deleted");
        const UIDRef doc = NewDoc();
        const UIDRef f1 = Frame(doc, PMRect(10, 10, 200, 100));
        const UIDRef f2 = Frame(doc, PMRect(10, 300, 200, 400));
        UIDRef p1 = f1;
        ASSERT_EQ(Place(doc, &p1, one), 0);
        // Now f2 names p1, but the record on p1 still names f1. The two halves disagree, so
        // request 58 must find no picture for f2.
        ASSERT_EQ(Utils<IMontageUtils>()->SetPlacedMontageUID(f2, p1.GetUID()), 1);
        bool placed = true;
        EXPECT_EQ(Send(58, {&f2, &placed, nullptr}), 0);
        EXPECT_FALSE(placed);
        UIDRef p2 = f2;
        ASSERT_EQ(Place(doc, &p2, one), 0);
        // The import into f2 replaces the picture that f2 owns. It must not delete p1, although
        // f2's record named it.
        EXPECT_TRUE(doc.GetDataBase()->IsValidUID(p1.GetUID()));
        // A 'WZKf' of 16 bytes is no record.
        Ptr longer = NewPtrClear(16);
        // The UID goes to offset 8, its place in a proper record, so the length of 16 is all that
        // is wrong.
        const uint32 uid = p1.GetUID();
        std::memcpy(longer + 8, &uid, 4);
        ASSERT_EQ(SetObjectBlobItem(KeyedRecordStoreIDs{kFrameTagDataIID, 0x129A04, "Montage", 0x129A02},
                                    doc.GetDataBase(), f1.GetUID(), kKeyedRecordPageItem, FourCC("WZKf"), longer, 16),
                  1);
        EXPECT_EQ(Utils<IMontageUtils>()->GetPlacedMontageUID(f1), kInvalidUID);
        // Nor a 'WZKh' of 28 bytes, though it names the picture and its frame.
        ASSERT_TRUE(Utils<IMontageUtils>()->IsMontageOwnedBy(p2, f2.GetUID()));
        Ptr owner = NewPtrClear(28);
        const uint32 ids[2] = {p2.GetUID(), f2.GetUID()};
        // This sets the low byte of the two-byte version to 1. With the two UIDs at 4 and 8 the
        // record differs from a valid one in its length alone: 28 bytes instead of 24.
        owner[0] = 1;
        std::memcpy(owner + 4, ids, 8);
        ASSERT_EQ(SetObjectBlobItem(KeyedRecordStoreIDs{kFrameTagDataIID, 0x129A04, "Montage", 0x129A02},
                                    doc.GetDataBase(), p2.GetUID(), kKeyedRecordPageItem, FourCC("WZKh"), owner, 28),
                  1);
        EXPECT_FALSE(Utils<IMontageUtils>()->IsMontageOwnedBy(p2, f2.GetUID()));
        // Preset to true, so that the false checked below must have been written by the request.
        placed = true;
        EXPECT_EQ(Send(58, {&f2, &placed, nullptr}), 0);
        EXPECT_FALSE(placed);
    }
    {
        SCOPED_TRACE("a frame turned 30 degrees: it keeps its turn, the picture turns with it");
        const UIDRef doc = NewDoc();
        const UIDRef frame = Frame(doc, PMRect(100, 100, 300, 200));
        ASSERT_EQ(Utils<ITransformUtils>()->SetTransform(UIDList(frame), ITransformUtils::kItemTransform,
                                                         PMMatrix::Rotation(30)),
                  kSuccess);
        UIDRef picture = frame;
        ASSERT_EQ(Place(doc, &picture, three), 0);
        EXPECT_NEAR(Rotation(frame), 30, 1e-6);
        EXPECT_NEAR(Rotation(picture), 30, 1e-6);
        // The corners are compared and not Bounds, because the upright box around a turned item
        // has its corner somewhere else than the item.
        const PMPoint pc = Corner(picture), fc = Corner(frame);
        EXPECT_NEAR(pc.x, fc.x, 1e-6);
        EXPECT_NEAR(pc.y, fc.y, 1e-6);
        // The width is taken from the inner box, which a turn leaves alone. The pasteboard box of
        // a 100 x 40 picture at 30 degrees is about 86.6 + 20 = 106.6 wide, so it could not show
        // that nothing was scaled.
        InterfacePtr<IGeometry> g(picture, IID_IGEOMETRY);
        EXPECT_NEAR(g->GetPathBoundingBox().right - g->GetPathBoundingBox().left, 100, 1e-6) << "not scaled";
    }
    struct FrameCase {
        const char* what;
        int16 action;
        uint8 group;
    } frameCases[] = {{"frame action 1 deletes the frame", 1, 0},
                      {"frame action 2 resizes the frame to the picture", 2, 0},
                      {"group with frame", 0, 1}};
    for (const FrameCase& c : frameCases) {
        SCOPED_TRACE(c.what);
        const UIDRef doc = NewDoc();
        const UIDRef frame = Frame(doc, PMRect(100, 100, 300, 200));
        UIDRef picture = frame;
        ASSERT_EQ(Place(doc, &picture, three, c.action, c.group), 0);
        if (c.action == 1) {
            // Nothing more can be compared in this case, since the frame itself is gone.
            EXPECT_FALSE(doc.GetDataBase()->IsValidUID(frame.GetUID()));
            continue;
        }
        if (c.action == 2) {
            // The frame began as 200 x 100 and the picture is 100 x 40, so the right and bottom
            // edges agree only if the frame was resized.
            const PMRect fb = Bounds(frame), pb = Bounds(picture);
            EXPECT_NEAR(fb.left, pb.left, 1e-6);
            EXPECT_NEAR(fb.right, pb.right, 1e-6);
            EXPECT_NEAR(fb.bottom, pb.bottom, 1e-6);
            continue;
        }
        // The picture is already a group of three items, so grouping is seen one level up: frame
        // and picture must share a parent, and that parent must be a group.
        const UID parent = host::ItemParent(frame);
        EXPECT_EQ(parent, host::ItemParent(picture));
        EXPECT_TRUE(host::IsGroup(UIDRef(doc.GetDataBase(), parent)));
    }
}

// Request 56 with a text offset and length: a text frame's characters become
// the picture, inline; offset -2, also when the sender gives none, treats it
// as any frame.
TEST_F(MontageHost, ImportsIntoATextFrameInlineOrLikeAnyFrame)
{
    const fs::path one = SaveFile("one.mt", {PMRect(0, 0, 50, 30)});
    const IDFile file(one.string());
    // Characters count from 0. With offset 5 and length 3, characters 5, 6 and 7 give way to one
    // U+FFFC, the mark that stands for an inline object, so ten characters become eight. Offset -1
    // with length 0 removes nothing and adds the mark as the eleventh.
    struct Case {
        const char* what;
        int32 offset, length;
        std::u16string text;
    } cases[] = {
        {"no offset, length or page (null pointers): like a graphic frame", -2, 0, u"0123456789"},
        {"offset -2: like a graphic frame", -2, 0, u"0123456789"},
        {"offset 5, length 3: characters 5 to 7 become the picture", 5, 3, u"01234\uFFFC89"},
        {"offset -1: at the story's end", -1, 0, u"0123456789\uFFFC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UIDRef doc = NewDoc();
        const UID page = host::PageUID(doc, 0);
        const PMRect pb = host::PageBounds(doc, page);
        const UIDRef frame(doc.GetDataBase(),
                           host::CreateTextFrame(doc, page, PMRect(pb.left + 100, pb.top + 100, pb.left + 300,
                                                                   pb.top + 200),
                                                 u"0123456789"));
        UIDRef picture = frame;
        int16 action = 0, arrange = 0;
        uint8 group = 0;
        // The first case is told apart by its address, which works because c is a reference into
        // the array. It sends null pointers where the second sends the values -2 and 0, and both
        // must give the same result.
        const bool given = &c != &cases[0];
        ASSERT_EQ(Send(56, {&doc, &picture, nullptr, nullptr, &file, &action, &group, &arrange,
                            given ? &c.offset : nullptr, given ? &c.length : nullptr, nullptr}),
                  0);
        ASSERT_NE(picture.GetUID(), frame.GetUID());
        EXPECT_EQ(host::FrameText(frame), c.text);
        // An inline picture hangs below an inline object in the text, so it is not among the
        // page's own items. Otherwise it is listed there once.
        const UID parent = host::ItemParent(picture);
        const bool inlined = c.offset != -2;
        EXPECT_EQ(doc.GetDataBase()->GetClass(parent) == kInlineBoss, inlined);
        const std::vector<UID> on = host::ItemsOnPage(doc, page);
        EXPECT_EQ(std::count(on.begin(), on.end(), picture.GetUID()), inlined ? 0 : 1);
        if (!inlined) {
            EXPECT_NEAR(Bounds(picture).left, Bounds(frame).left, 1e-6);
            EXPECT_NEAR(Bounds(picture).top, Bounds(frame).top, 1e-6);
        }
    }
}

// Without a frame the picture is centred on the page, or its top-left goes
// to the point given (pasteboard coordinates), also when a frame is given.
TEST_F(MontageHost, ImportsGoToThePointOrThePagesCentre)
{
    const fs::path one = SaveFile("one.mt", {PMRect(0, 0, 50, 30)});
    const IDFile file(one.string());
    struct Case {
        const char* what;
        bool frame, point;
    } cases[] = {{"neither frame nor point: the page's centre", false, false},
                 {"a point", false, true},
                 {"a frame and a point: the point", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UIDRef doc = NewDoc();
        const UID page = host::PageUID(doc, 0);
        const PMRect pb = Bounds(UIDRef(doc.GetDataBase(), page));
        // Without a frame the reference still carries the document's database, with an invalid
        // UID, and the request still gets a pointer to it.
        const UIDRef frame = c.frame ? Frame(doc, PMRect(100, 100, 300, 200)) : UIDRef(doc.GetDataBase(), kInvalidUID);
        // The point is 321 and 432 from the page's corner, outside the frame at 100 to 300 by 100
        // to 200. A picture put at the frame's corner therefore cannot pass for one at the point.
        const PMReal x = pb.left + 321, y = pb.top + 432;
        UIDRef picture = frame;
        int16 action = 0, arrange = 0;
        uint8 group = 0;
        ASSERT_EQ(Send(56, {&doc, &picture, c.point ? &x : nullptr, c.point ? &y : nullptr, &file, &action, &group,
                            &arrange, nullptr, nullptr, nullptr}),
                  0);
        ASSERT_TRUE(doc.GetDataBase()->IsValidUID(picture.GetUID()));
        ASSERT_NE(picture.GetUID(), frame.GetUID());
        const PMRect b = Bounds(picture);
        // The width of 50 is that of the saved item, so placing at a point or in the centre does
        // not scale either.
        EXPECT_NEAR(b.right - b.left, 50, 1e-6);
        if (c.point) {
            EXPECT_NEAR(b.left, x, 1e-6);
            EXPECT_NEAR(b.top, y, 1e-6);
        } else {
            EXPECT_NEAR((b.left + b.right) / 2, (pb.left + pb.right) / 2, 1e-6);
            EXPECT_NEAR((b.top + b.bottom) / 2, (pb.top + pb.bottom) / 2, 1e-6);
        }
        const std::vector<UID> on = host::ItemsOnPage(doc, page);
        EXPECT_EQ(std::count(on.begin(), on.end(), picture.GetUID()), 1);
    }
}

// A frame's placed content goes before the picture comes; the arrangement
// 0 or 1 is the sender's, any other value the settings' defaultArrangement
// (2: the picture stays where the copy put it, on top).
TEST_F(MontageHost, ImportsEmptyTheFrameAndArrangeAsAskedOrByTheDefault)
{
    const fs::path one = SaveFile("one.mt", {PMRect(0, 0, 50, 30)});
    {
        SCOPED_TRACE("a frame holding a placed PDF");
        const fs::path pdf = root / "content.pdf";
        ASSERT_TRUE(test_support::WriteTestPDF(pdf, 1));
        const UIDRef doc = NewDoc();
        const UIDRef frame = Frame(doc, PMRect(100, 100, 300, 200), 0, pdf.string());
        InterfacePtr<IHierarchy> h(frame, IID_IHIERARCHY);
        ASSERT_EQ(h->GetChildCount(), 1);
        // The content's UID is noted before the import, because afterwards the frame no longer
        // leads to it. The check further down then shows that the content was deleted and not just
        // detached.
        const UID content = h->GetChildUID(0);
        UIDRef picture = frame;
        ASSERT_EQ(Place(doc, &picture, one), 0);
        EXPECT_EQ(h->GetChildCount(), 0);
        EXPECT_FALSE(doc.GetDataBase()->IsValidUID(content));
        EXPECT_NEAR(Bounds(picture).left, Bounds(frame).left, 1e-6);
    }
    // A 7 is neither 0 nor 1, so the default decides: 1 sends the picture to the back, while 2 and
    // 0 leave it on top. In {1, 2} and {0, 1} the sender's value wins over a default that would
    // give the opposite result.
    struct Case {
        int16 arrangement;
        uint8 byDefault;
        bool atBack;
    } cases[] = {{7, 1, true}, {7, 2, false}, {1, 2, true}, {0, 1, false}, {7, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "arrangement " << c.arrangement << ", default " << int(c.byDefault));
        RestartWith(316, c.byDefault);
        const UIDRef doc = NewDoc();
        Frame(doc, PMRect(0, 0, 500, 500));   // below the frame: the back is not the frame's place
        const UIDRef frame = Frame(doc, PMRect(100, 100, 300, 200));
        UIDRef picture = frame;
        ASSERT_EQ(Place(doc, &picture, one, 0, 0, c.arrangement), 0);
        const std::vector<UID> on = host::ItemsOnPage(doc, host::PageUID(doc, 0));
        ASSERT_EQ(on.size(), 3u);
        // The list runs from back to front: its first item is the lowest and its last the topmost.
        EXPECT_EQ(on.front() == picture.GetUID(), c.atBack);
        EXPECT_EQ(on.back() == picture.GetUID(), !c.atBack);
        // The next round stops and restarts the host, so this round's documents are closed first.
        host::CloseAllDocuments();
    }
}

// Each failing import must answer its own code and leave ref as the frame, and for that reason the
// same ref is used again throughout without being reset.
TEST_F(MontageHost, ImportFailuresAnswerTheirCodesAndLeaveTheFrameReference)
{
    const fs::path one = SaveFile("one.mt", {PMRect(0, 0, 50, 30)});
    const UIDRef doc = NewDoc();
    const UIDRef frame = Frame(doc, PMRect(100, 100, 300, 200));

    // An unknown master: 0x129A00, nothing copied.
    UIDRef ref = frame;
    int16 action = 0, arrange = 0;
    uint8 group = 0;
    // A length byte and then the name: 7 for the seven characters of NoSuch!.
    const uint8 name[] = {7, 'N', 'o', 'S', 'u', 'c', 'h', '!'};
    const size_t before = host::AllPageItems(doc).size();
    // Request 57 carries the name where 56 carries the file, and it has ten arguments instead of
    // eleven, with no page at the end.
    EXPECT_EQ(Send(57, {&doc, &ref, nullptr, nullptr, name, &action, &group, &arrange, nullptr, nullptr}), 0x129A00);
    EXPECT_EQ(ref.GetUID(), frame.GetUID());
    EXPECT_EQ(host::AllPageItems(doc).size(), before);

    // A page beyond the last: 1, and the file closed again.
    const IDFile file(one.string());
    // The saved file has a single page, so 3 is past its end whether pages are counted from 0 or
    // from 1.
    const uint32 page = 3;
    EXPECT_EQ(Send(56, {&doc, &ref, nullptr, nullptr, &file, &action, &group, &arrange, nullptr, nullptr, &page}), 1);
    EXPECT_EQ(host::OpenDocuments().size(), 1u);
    EXPECT_EQ(ref.GetUID(), frame.GetUID());

    // An empty page: 0x129A01, and the reference is not the document.
    UIDRef emptyDoc = NewDoc();
    const fs::path empty = root / "empty.mt";
    // The document is saved without a single item on its page, which leaves the import nothing to
    // copy.
    ASSERT_EQ(host::SaveDocumentAs(emptyDoc, IDFile(empty.string())), kSuccess);
    host::CloseDocument(emptyDoc);
    EXPECT_EQ(Place(doc, &ref, empty), 0x129A01);
    EXPECT_EQ(ref.GetUID(), frame.GetUID()) << "never the document's UID";

    // The target document's own file.
    const fs::path own = root / "own.vdoc";
    // Saving the target gives it a file, and that same file is then offered as the picture to
    // import into it.
    ASSERT_EQ(host::SaveDocumentAs(doc, IDFile(own.string())), kSuccess);
    EXPECT_EQ(Place(doc, &ref, own), 0x129A03);
    // This is the work of Process, which clears the global error after a failed command but still
    // returns the command's code.
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess) << "the failure reaches the caller only as the answer";
}

// A locked item is saved like any other: centred on the new page and still
// locked there; its source stays locked where it was.
TEST_F(MontageHost, SavingALockedItemCentresItsLockedCopy)
{
    const UIDRef doc = NewDoc();
    const UIDRef item = Frame(doc, PMRect(0, 0, 50, 30));
    InterfacePtr<ICommand> lock(CmdUtils::CreateCommand(kSetLockPositionCmdBoss));
    InterfacePtr<IBoolData> value(lock, IID_IBOOLDATA);
    ASSERT_TRUE(lock && value);
    // The value 1 asks the command to lock; the item list then says what is to be locked.
    value->Set(1);
    lock->SetItemList(UIDList(item));
    ASSERT_EQ(CmdUtils::ProcessCommand(lock), kSuccess);
    UIDList items(item);
    const fs::path file = root / "locked.mt";
    IDFile target(file.string());
    ASSERT_EQ(Utils<IMontageUtils>()->SaveMontageFile(&items, &target), kSuccess);
    // The source is checked before its document closes, so that a save which unlocked it in order
    // to move the copy would show.
    EXPECT_TRUE(InterfacePtr<ILockPosition>(item, IID_ILOCKPOSITION)->IsLocked());
    host::CloseDocument(doc);

    UIDRef saved;
    ASSERT_EQ(host::OpenDocument(IDFile(file.string()), &saved), kSuccess);
    const UID page = host::PageUID(saved, 0);
    const std::vector<UID> on = host::ItemsOnPage(saved, page);
    ASSERT_EQ(on.size(), 1u);
    const UIDRef copy(saved.GetDataBase(), on[0]);
    EXPECT_TRUE(InterfacePtr<ILockPosition>(copy, IID_ILOCKPOSITION)->IsLocked());
    const PMRect c = Bounds(copy), b = Bounds(UIDRef(saved.GetDataBase(), page));
    EXPECT_NEAR((c.left + c.right) / 2, (b.left + b.right) / 2, 1e-6);
    EXPECT_NEAR((c.top + c.bottom) / 2, (b.top + b.bottom) / 2, 1e-6);
    host::CloseAllDocuments();
}

// A file whose only item is locked, imported with includeLockedItems off:
// no picture, so 0x129A01, and the frame reference stays the frame.
TEST_F(MontageHost, AnImportWhoseItemsAreAllFilteredOutAnswersNoItems)
{
    // The saved file's item locked in the file itself.
    const fs::path locked = SaveFile("locked.mt", {PMRect(0, 0, 50, 30)});
    const IDFile file(locked.string());
    UIDRef saved;
    ASSERT_EQ(host::OpenDocument(file, &saved), kSuccess);
    const std::vector<UID> on = host::ItemsOnPage(saved, host::PageUID(saved, 0));
    ASSERT_EQ(on.size(), 1u);
    InterfacePtr<ICommand> lock(CmdUtils::CreateCommand(kSetLockPositionCmdBoss));
    InterfacePtr<IBoolData> value(lock, IID_IBOOLDATA);
    ASSERT_TRUE(lock && value);
    value->Set(1);
    // The lock is set on the copy inside the file, which is then saved over itself, because the
    // import reads the items from there.
    lock->SetItemList(UIDList(UIDRef(saved.GetDataBase(), on[0])));
    ASSERT_EQ(CmdUtils::ProcessCommand(lock), kSuccess);
    ASSERT_EQ(host::SaveDocumentAs(saved, file), kSuccess);
    host::CloseAllDocuments();

    // The round with locked items allowed comes first. It shows that the file can be imported, so
    // the failure in the second round comes from the setting.
    for (const uint8 includeLocked : {uint8(1), uint8(0)}) {
        SCOPED_TRACE(includeLocked ? "locked items taken" : "locked items left out");
        RestartWith(321, includeLocked);
        const UIDRef doc = NewDoc();
        const UIDRef frame = Frame(doc, PMRect(100, 100, 300, 200));
        const size_t before = host::AllPageItems(doc).size();
        UIDRef ref = frame;
        EXPECT_EQ(Place(doc, &ref, locked), includeLocked ? 0 : 0x129A01);
        EXPECT_EQ(ref.GetUID() == frame.GetUID(), !includeLocked);
        // The count shows that a refused import leaves no stray copy behind: one item more in the
        // first round, none in the second.
        EXPECT_EQ(host::AllPageItems(doc).size(), before + (includeLocked ? 1 : 0));
        EXPECT_EQ(host::OpenDocuments().size(), 1u) << "the file was closed again";
        host::CloseAllDocuments();
    }
}

TEST_F(MontageHost, RequestsWithoutAPictureAnswerAsTheTableSays)
{
    EXPECT_EQ(Send(1, {}), 0);
    EXPECT_EQ(Send(55, {}), -1018);
    EXPECT_EQ(Send(66, {}), -1018);
    // The 9s are filler that shows every stray write. The third byte is the one passed, so an
    // answer written as two or four bytes instead of one would also change the last 9.
    uint8 bytes[4] = {9, 9, 9, 9};
    EXPECT_EQ(Send(60, {nullptr, nullptr, &bytes[2], nullptr}), 0);
    EXPECT_EQ(bytes[0], 9);
    EXPECT_EQ(bytes[1], 9);
    EXPECT_EQ(bytes[2], 0) << "only the one byte given";
    EXPECT_EQ(bytes[3], 9);
}

// The engine's own senders against the real plug-in: the merge's placing,
// finding and removing of group pictures.
TEST_F(MontageHost, TheEnginesSendersPlaceFindAndDelete)
{
    using PlaceFn = int16 (*)(const UIDRef&, const UIDRef&, int16, int16, const IDFile&, const int16*, UIDRef*);
    using StateFn = int16 (*)(const UIDRef&, uint8*, uint8*);
    using DeleteFn = int16 (*)(const UIDRef&);
    // The functions are looked up by their mangled C++ names, which encode the parameter types. If
    // the engine changes a parameter, the lookup finds nothing and the assertion below stops the
    // test. The return type is not part of such a name, so int16 has to be kept right by hand.
    auto place = reinterpret_cast<PlaceFn>(Symbol("vdpcore.so", "_Z23RequestPlaceMontageFileRK6UIDRefS1_ssRK6IDFilePKsPS_"));
    auto state = reinterpret_cast<StateFn>(Symbol("vdpcore.so", "_Z24RequestMontageFrameStateRK6UIDRefPhS2_"));
    auto erase = reinterpret_cast<DeleteFn>(Symbol("vdpcore.so", "_Z24RequestDeleteMontageItemRK6UIDRef"));
    ASSERT_TRUE(place && state && erase);
    const fs::path three = SaveFile("three.mt", {PMRect(0, 0, 40, 20), PMRect(60, 0, 100, 20)});
    const UIDRef doc = NewDoc();
    const UIDRef frame = Frame(doc, PMRect(100, 100, 300, 200));
    const int16 values[3] = {0, 0, 1};   // keep the frame, no group, to the back
    UIDRef handedBack;
    ASSERT_EQ(place(doc, frame, 0, 0, IDFile(three.string()), values, &handedBack), 0);
    // Two items are expected on the page: the frame, which was kept, and one group holding the two
    // items of the file.
    const std::vector<UID> on = host::ItemsOnPage(doc, host::PageUID(doc, 0));
    ASSERT_EQ(on.size(), 2u);
    EXPECT_EQ(on[1], frame.GetUID()) << "sent to the back: the frame is on top";
    const UIDRef picture(doc.GetDataBase(), on[0]);
    EXPECT_EQ(handedBack.GetUID(), picture.GetUID()) << "the sender hands back the picture";
    EXPECT_TRUE(host::IsGroup(picture));
    EXPECT_NEAR(Bounds(picture).left, Bounds(frame).left, 1e-6);
    // The sender takes single bytes here, not bool, so the answers are compared with 1.
    uint8 placed = 0, remove = 0;
    EXPECT_EQ(state(frame, &placed, &remove), 0);
    EXPECT_EQ(placed, 1);
    EXPECT_EQ(remove, 1);
    EXPECT_EQ(erase(frame), 0);
    EXPECT_FALSE(doc.GetDataBase()->IsValidUID(picture.GetUID()));

    // 57 through the engine's sender: a master of the document by name.
    using PathFn = int16 (*)(const UIDRef&, const UIDRef&, int16, int16, ConstStr255Param, const int16*, UIDRef*);
    auto byName = reinterpret_cast<PathFn>(Symbol("vdpcore.so", "_Z23RequestPlaceMontagePathRK6UIDRefS1_ssPKhPKsPS_"));
    ASSERT_TRUE(byName);
    // The item saved as the master lies at 300, 300 and the frame at 100, 100, so equal left edges
    // at the end show that the copy was moved to the frame.
    const UIDRef coupon = Frame(doc, PMRect(300, 300, 350, 320));
    UIDList couponItems(coupon);
    const PMString name("Coupon");
    ASSERT_EQ(Utils<IMontageUtils>()->SaveMontageMaster(&couponItems, &name), kSuccess);
    const uint8 pascal[] = {6, 'C', 'o', 'u', 'p', 'o', 'n'};
    const int16 front[3] = {0, 0, 0};
    // No reference is handed back this time, which the sender accepts. The picture is found
    // through the record that the import left on the frame.
    ASSERT_EQ(byName(doc, frame, 0, 0, pascal, front, nullptr), 0);
    const UID fromMaster = Utils<IMontageUtils>()->GetPlacedMontageUID(frame);
    ASSERT_TRUE(doc.GetDataBase()->IsValidUID(fromMaster));
    InterfacePtr<IMontageNameData> mark(UIDRef(doc.GetDataBase(), fromMaster), kNameDataIID);
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->Get().GetUTF8String(), "Coupon");
    EXPECT_NEAR(Bounds(UIDRef(doc.GetDataBase(), fromMaster)).left, Bounds(frame).left, 1e-6);
    const uint8 unknown[] = {3, 'N', 'o', 'p'};
    EXPECT_NE(byName(doc, frame, 0, 0, unknown, front, nullptr), 0) << "an unknown master fails";
}

// Reads the frame's keyed blob as hex text from a script after the document was saved and opened
// again, then checks that malformed text is refused and that well-formed text replaces the blob.
TEST_F(MontageHost, MTsdRoundTripsFromAScriptAlsoAfterSaveAndReopen)
{
    const fs::path one = SaveFile("one.mt", {PMRect(0, 0, 50, 30)});
    const UIDRef doc = NewDoc();
    const UIDRef frame = Frame(doc, PMRect(100, 100, 300, 200));
    UIDRef picture = frame;
    ASSERT_EQ(Place(doc, &picture, one), 0);
    const std::string before = BlobOf(frame);
    // The record takes 12 of the 28 bytes and the other 16 belong to the blob around it. As hex
    // text that makes 56 digits, the length by which the script recognises the frame.
    ASSERT_EQ(before.size(), 8u + 8u + 12u) << "the keyed blob holds 'WZKf'";
    const fs::path file = root / "placed.vdoc";
    ASSERT_EQ(host::SaveDocumentAs(doc, IDFile(file.string())), kSuccess);
    // The document is closed here because the script opens it from the file.
    host::CloseDocument(doc);

    const fs::path script = root / "mtsd.jsx";
    // The picture's own record is 24 bytes long, so its text has another length and the search for
    // 56 digits settles on the frame. '0A0' has an odd number of digits and cannot be whole bytes:
    // setting it must throw and leave the old value. The last assignment is 16 digits, or 8 bytes,
    // and must read back unchanged.
    test_support::WriteFileInFolders(
        script, "var d = app.open('" + file.string() + "');\n"
                "var f = d.allPageItems;\n"
                "var hex = '';\nvar at = -1;\n"
                "for (var i = 0; i < f.length; ++i) if (f[i].MTsd.length == 56) { hex = f[i].MTsd; at = i; }\n"
                "print(hex);\n"
                "var bad = false; try { f[at].MTsd = '0A0'; } catch (e) { bad = true; }\n"
                "print(bad + ' ' + (f[at].MTsd == hex));\n"
                "f[at].MTsd = '00000000' + '00000001';\n"
                "print(f[at].MTsd);\n");
    const test_support::ScriptRun run = test_support::RunScriptFile(script);
    ASSERT_TRUE(run.ok) << run.error;
    std::string hex;
    // The bytes are taken as unsigned so that c >> 4 stays between 0 and 15 and can serve as an
    // index. A byte of 0x5A becomes "5A", in capitals as the script prints it.
    for (unsigned char c : before)
        hex += "0123456789ABCDEF"[c >> 4], hex += "0123456789ABCDEF"[c & 15];
    EXPECT_EQ(run.out, hex + "\ntrue true\n0000000000000001\n");
}
}  // namespace
}  // namespace montage_test
