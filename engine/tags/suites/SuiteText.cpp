// The text selection suite: links on a range of the selected story, block
// tagging, the merge, proof and key change of the range's tags, and the
// variable-table record of the table that holds it. VXCVSuiteTextASB sits on
// the abstract selection and combines the concrete parts (SuiteCombine.h);
// VXCVSuiteTextCSB works through its own object's text target and focus.
//
// The operations take the range as arguments; the focus gives the story.
// MergeRange owns the first-occurrence tracker while it runs (SuiteSupport.h).
#include <algorithm>

#include "engine/merge/ChangeKeys.h"
#include "engine/merge/ItemRecords.h"
#include "engine/merge/ProofVisitors.h"
#include "engine/merge/PullStory.h"
#include "engine/merge/TextPlacement.h"
#include "engine/merge/VariableTables.h"
#include "engine/merge/DocumentWalkers.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineStatus.h"
#include "engine/shell/TextTrimming.h"
#include "engine/tags/AttributeRecords.h"
#include "engine/tags/SequenceTaggers.h"
#include "engine/tags/suites/SuiteCombine.h"
#include "engine/tags/suites/SuiteInterfaces.h"
#include "engine/tags/suites/SuiteSupport.h"
#include "engine/tags/suites/SuiteTextParts.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/AttributeBossList.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/IStoryList.h"
#include "platform/sdk/ITableModel.h"
#include "platform/sdk/ITextModel.h"

using suites::IsOwnProduct;
using suites::TagContext;

namespace {

// These three are string keys, not display text: the first goes to the visitors as their PMString
// message, the other two are handed to MergeDataTags as the name of the sequence.
constexpr const char* kTextProgressKey = "0x1B9B00kVXCVProcessingTextSelectionMessageStringKey";
constexpr const char* kPriceRangeKey = "0x1B9B00kVXCVPriceRangeStringKey";
constexpr const char* kProofRangeKey = "0x1B9B00kVXCVProofRangeStringKey";
// Shortest range, measured in text positions after an empty range has been widened, for which
// Progress asks for a progress display.
constexpr int32 kProgressFromLength = 1024;

// ---- Abstract part -----------------------------------------------------------------

class VXCVSuiteTextASB : public CPMUnknown<IVXCVSuiteText> {
public:
    explicit VXCVSuiteTextASB(IPMUnknown* boss) : CPMUnknown<IVXCVSuiteText>(boss) {}

    // R comes first and has a default, so the int16 methods can call Process with just a lambda,
    // while the int32 methods must name Process<int32>. Leaving that out would narrow their answer
    // to 16 bits.
    template <class R = int16, class F>
    R Process(F f) const
    {
        // The lambda is run against IVXCVSuiteText on the concrete side; how several answers
        // become one is decided in SuiteCombine.h, so nothing in this class interprets a result.
        return suites::Process<IVXCVSuiteText, R>(this, IID_IVXCVSUITETEXT, f);
    }

    int16 HasTextFocus() const override
    {
        // The only query here that goes through Any instead of Process, because the question is
        // whether some concrete part has text focus rather than what an operation returned.
        return suites::Any<IVXCVSuiteText, int16>(this, IID_IVXCVSUITETEXT,
                                                 [](IVXCVSuiteText* s) { return s->HasTextFocus(); });
    }
    int32 GetTextSelection(int32& start, int32& length, UIDRef& story) override
    {
        // The outputs are captured by reference, so a concrete part writes straight into the
        // caller's variables. Whatever the caller put there beforehand survives if no part writes,
        // which makes initialising them the caller's job.
        return Process<int32>([&](IVXCVSuiteText* s) { return s->GetTextSelection(start, length, story); });
    }
    int16 AdjustTextSelection(int32& start, int32& length, int16 select, int16 status) override
    {
        return Process([&](IVXCVSuiteText* s) { return s->AdjustTextSelection(start, length, select, status); });
    }
    int16 InsertLink(int32 start, int32 length, const PMString* text, int16 whole, const dbLinkRec* link,
                     int32& taggedStart, int32& taggedLength, int16 status) override
    {
        return Process([&](IVXCVSuiteText* s) {
            return s->InsertLink(start, length, text, whole, link, taggedStart, taggedLength, status);
        });
    }
    int16 TagSequence(int32 start, int32 length, int32 select, const dbLinkRec* link, int32 kind, int32 first,
                      int32 second, int16 status) override
    {
        return Process(
            [&](IVXCVSuiteText* s) { return s->TagSequence(start, length, select, link, kind, first, second, status); });
    }
    int16 GetLink(int32 start, int32 length, int16 select, dbLinkRec* link, int32& tagStart, int32& tagLength,
                  int16 status) override
    {
        return Process(
            [&](IVXCVSuiteText* s) { return s->GetLink(start, length, select, link, tagStart, tagLength, status); });
    }
    int16 GetNextLink(int32 start, int32 length, int16 select, dbLinkRec* link, int32& tagStart, int32& tagLength,
                      int16 status) override
    {
        return Process([&](IVXCVSuiteText* s) {
            return s->GetNextLink(start, length, select, link, tagStart, tagLength, status);
        });
    }
    int16 GetPrevLink(int32 start, int32 length, int16 select, dbLinkRec* link, int32& tagStart, int32& tagLength,
                      int16 status) override
    {
        return Process([&](IVXCVSuiteText* s) {
            return s->GetPrevLink(start, length, select, link, tagStart, tagLength, status);
        });
    }
    int16 ClearLinks(int32 start, int32 length, int16 select, int16 status) override
    {
        return Process([&](IVXCVSuiteText* s) { return s->ClearLinks(start, length, select, status); });
    }
    int16 MergeRange(int32 start, int32 length, int16 select, int16 status) override
    {
        return Process([&](IVXCVSuiteText* s) { return s->MergeRange(start, length, select, status); });
    }
    int16 SetVarTableAttr(int32 start, int32 length, int16 unused, VarTableAttrRec* record, int16 status) override
    {
        return Process([&](IVXCVSuiteText* s) { return s->SetVarTableAttr(start, length, unused, record, status); });
    }
    int16 GetVarTableAttr(int32 start, int32 length, int16 unused, VarTableAttrRec* record, int16 status) override
    {
        return Process([&](IVXCVSuiteText* s) { return s->GetVarTableAttr(start, length, unused, record, status); });
    }
    int16 ClearVarTableAttr(int32 start, int32 length, int16 unused, int16 status) override
    {
        return Process([&](IVXCVSuiteText* s) { return s->ClearVarTableAttr(start, length, unused, status); });
    }
    int16 ChangeKeys(int32 start, int32 length, int16 select, ConstStringPtr newKey, int16 status,
                     int32* counter) override
    {
        return Process(
            [&](IVXCVSuiteText* s) { return s->ChangeKeys(start, length, select, newKey, status, counter); });
    }
    int16 ClearDataTagAttr(int32 start, int32 length, int16 select, int16 status) override
    {
        return Process([&](IVXCVSuiteText* s) { return s->ClearDataTagAttr(start, length, select, status); });
    }
    int16 ProofRange(int32 start, int32 length, int16 select, int16 status) override
    {
        return Process([&](IVXCVSuiteText* s) { return s->ProofRange(start, length, select, status); });
    }
    int32 ApplyTagData(tagDataRec& tag, Ptr blob) override
    {
        return Process<int32>([&](IVXCVSuiteText* s) { return s->ApplyTagData(tag, blob); });
    }
    int32 GetPanelMode(IPanelControlData* panel) override
    {
        return Process<int32>([&](IVXCVSuiteText* s) { return s->GetPanelMode(panel); });
    }
};
// The class sits in an unnamed namespace, so this registration under its implementation ID is what
// makes it reachable from outside the file.
CREATE_PMINTERFACE(VXCVSuiteTextASB, kVXCVSuiteTextASBImpl);

// ---- Concrete part -----------------------------------------------------------------

class VXCVSuiteTextCSB : public CPMUnknown<IVXCVSuiteText> {
public:
    explicit VXCVSuiteTextCSB(IPMUnknown* boss) : CPMUnknown<IVXCVSuiteText>(boss) {}

    int16 HasTextFocus() const override
    {
        // The plain queries test the focus or model pointer directly instead of calling Ready(),
        // as the editing operations do; they only report and need nothing to work on.
        suites::TextFocus focus(this, false);
        return focus.focus ? 1 : 0;
    }

    // Without a focus the three outputs keep their old values and the answer is still 0, so the
    // return value can't tell a caller whether a selection was found.
    int32 GetTextSelection(int32& start, int32& length, UIDRef& story) override
    {
        suites::TextFocus focus(this, false);
        if (focus.focus) {
            start = focus.start;
            length = focus.length;
            // A focus may exist without a model; the story is then an empty UIDRef, while start
            // and length are still filled in.
            story = focus.model ? UIDRef(GetDataBase(focus.model), GetUID(focus.model)) : UIDRef();
        }
        return 0;
    }

    int16 AdjustTextSelection(int32& start, int32& length, int16 select, int16 status) override
    {
        if (status != 0)
            return status;
        suites::TextFocus focus(this, true);
        if (!focus.Ready())
            return 0;
        // The text is read with the range as passed in, before trimming changes the offsets, so
        // that the trimmer sees the characters the user selected.
        const PMString text = PMString::FromUTF16(focus.model->GetText(start, length));
        // The trimmer works on unsigned offsets. Clamping at zero comes before the cast because a
        // start of -1 would otherwise turn into 4294967295.
        uint32 s = uint32(std::max(0, start)), l = uint32(std::max(0, length));
        TrimPriceSelection(text, &s, &l, 1);
        // The trimmed values go back through the caller's references, so the caller's range and
        // the selection made below agree.
        start = int32(s);
        length = int32(l);
        suites::SelectText(this, focus.model, start, length, select);
        return status;
    }

    // Optionally replaces the range with new text, then encodes the link and applies it as a data
    // tag over the result. The order matters: the tag has to cover the text that ends up in the
    // story, so the length is settled before anything is tagged.
    int16 InsertLink(int32 start, int32 length, const PMString* text, int16 whole, const dbLinkRec* link,
                     int32& taggedStart, int32& taggedLength, int16 status) override
    {
        if (status != 0)
            return status;
        suites::TextFocus focus(this, true);
        if (!focus.Ready() || !link)
            return 0;
        // A null or empty text means keep what is there and tag the existing range; it doesn't
        // delete the range.
        if (text && !text->IsEmpty()) {
            ReplaceTextRange(focus.model, start, length, *text, 0);
            // The length is recounted in UTF-16 units, not characters, since those are what the
            // string's size gives. A letter followed by one character outside the basic plane
            // counts as 3.
            length = int32(text->GetUTF16().size());
        }
        // Checked after the replacement, so an empty range with text to insert goes on, and only
        // an empty range without text stops here.
        if (length == 0)
            return 0;
        Ptr blob = nullptr;
        // An encoding error is returned as it is, before the tag manager is involved.
        if (const int16 err = EncodeLinkRecord(link, &blob, 0))
            return err;
        // With whole at 0 the last position of the range stays outside the tag: a range of 10 at
        // start 20 is tagged from 20 for 9, leaving position 29 untagged. Otherwise all 10 are
        // covered.
        const int32 tagged = whole == 0 ? length - 1 : length;
        TagContext tags;
        if (!tags.Ready()) {
            // The blob is still this method's own here, since it has not been handed to the
            // manager, so this exit has to free it.
            DisposePtr(blob);
            return 0;
        }
        if (tags.manager->ApplyDataTag(focus.model, tags.info, blob, start, tagged) != 0)
            ShowErrorKey(kApplySequenceFailedKey);
        if (whole != 0)
            suites::SelectText(this, focus.model, start, tagged, 1);
        // The caller gets the range that was tagged, which can differ from the one it passed in
        // both because of the replaced text and because of whole.
        taggedStart = start;
        taggedLength = tagged;
        return 0;
    }

    // Splits the range into a grid of tags, runs the sequence tagger over it and reselects the
    // range. The tagger's answer is what the caller gets back.
    int16 TagSequence(int32 start, int32 length, int32 select, const dbLinkRec* link, int32 kind, int32 first,
                      int32 second, int16 status) override
    {
        if (status != 0)
            return status;
        suites::TextFocus focus(this, true);
        if (!focus.Ready())
            return 0;
        tagGridRec* grid = nullptr;
        // The build status isn't tested here but passed on as the tagger's incoming status, so the
        // steps below run in the same order whether or not the grid was built.
        const int16 gridStatus = BuildTextTagGrid(focus.model, start, length, &grid, 0);
        const int16 answer = RunSequenceTagger(focus.model, grid, link, kind, first, second, gridStatus);
        // Grid ownership stays with this method: it is released after the tagger has finished and
        // before the return, on the one path that leads out from the build.
        DisposeTagGrid(grid);
        // select arrives as int32, and comparing with 0 before the cast keeps it meaningful. A
        // value of 65536 cast directly to int16 would become 0, whereas the comparison gives 1.
        suites::SelectText(this, focus.model, start, length, int16(select != 0));
        return answer;
    }

    int16 GetLink(int32 start, int32 length, int16 select, dbLinkRec* link, int32& tagStart, int32& tagLength,
                  int16 status) override
    {
        // The three link readers differ only in the manager method they hand to ReadLink; start
        // and length are by value here, so the caller sees the tag's place only through tagStart
        // and tagLength.
        return ReadLink(&IVXCVDataTagManager::GetDataTagAt, start, length, select, link, tagStart, tagLength, status);
    }
    int16 GetNextLink(int32 start, int32 length, int16 select, dbLinkRec* link, int32& tagStart, int32& tagLength,
                      int16 status) override
    {
        return ReadLink(&IVXCVDataTagManager::GetNextDataTag, start, length, select, link, tagStart, tagLength,
                        status);
    }
    int16 GetPrevLink(int32 start, int32 length, int16 select, dbLinkRec* link, int32& tagStart, int32& tagLength,
                      int16 status) override
    {
        return ReadLink(&IVXCVDataTagManager::GetPrevDataTag, start, length, select, link, tagStart, tagLength,
                        status);
    }

    int16 ClearLinks(int32 start, int32 length, int16 select, int16 status) override
    {
        return OnTaggedFocus(status, [&](suites::TextFocus& focus, TagContext& tags) -> int16 {
            // The range goes in by address, so the manager may adjust it; the selection that
            // follows uses the values it leaves behind, not the ones passed in.
            tags.manager->RemoveDataTag(focus.model, tags.info, &start, &length);
            suites::SelectText(this, focus.model, start, length, select);
            return 0;
        });
    }

    // Merges the tags of the range, repeating while the first-occurrence tracker asks for another
    // pass, then reselects and recomposes if needed. The shared flags are reset first and read
    // last, so they reflect this run alone.
    int16 MergeRange(int32 start, int32 length, int16 select, int16 status) override
    {
        return OnTaggedFocus(status, [&](suites::TextFocus& focus, TagContext& tags) -> int16 {
            // Shared state outside this object: clearing it here is what lets the test after the
            // merge tell whether this run, rather than an earlier one, altered a table.
            GetTableStructureChanged() = 0;
            if (!WidenEmptyRange(focus.model, tags, &start, &length))
                return 0;
            VXCVPullStoryCallback visitor(Progress(length), length, PMString(kTextProgressKey), nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0);
            // A visitor can fail while it is being constructed, so its status is checked before it
            // is used. The caller receives the general engine status, not the visitor's own value.
            if (visitor.GetStatus() != 0)
                return VXCVEngineStatus;
            mergeRunState& run = GetMergeRunState();
            // Also shared between runs; a request left over from earlier work would otherwise
            // cause a recompose here.
            run.recomposeNeeded = 0;
            IDataBase* db = GetDataBase(focus.model);
            {
                // The inner block bounds the tracker's life: it must exist for every pass, as
                // NeedsSecondPass is asked while it is alive, and it is gone before the selection
                // and recompose below.
                suites::FirstOnScope firstOn(db);
                bool again = true;
                while (again) {
                    // Refilled on every turn, because tags.info is handed to the manager by each
                    // pass and the next one must not start from what the previous one left in it.
                    tags.Refill();
                    // start and length are passed by address, so when text grows or shrinks in one
                    // pass, a further pass and the final selection go by the values the manager
                    // left.
                    tags.manager->MergeDataTags(focus.model, tags.info, &visitor, kPriceRangeKey, &start, &length);
                    again = suites::FirstOnScope::NeedsSecondPass();
                }
            }
            // Once the merge has changed a table's structure, the range is no longer used for a
            // selection.
            if (GetTableStructureChanged() == 0)
                suites::SelectText(this, focus.model, start, length, select);
            // Recomposing comes after all passes, so one run costs at most one recompose of the
            // document however many tags asked for it. The flag is then cleared so that it doesn't
            // linger for later code.
            if (run.recomposeNeeded && db) {
                RecomposeDocumentByRef(db, db->GetRootUID(), 1);
                run.recomposeNeeded = 0;
            }
            return 0;
        });
    }

    int16 SetVarTableAttr(int32 start, int32, int16, VarTableAttrRec* record, int16 status) override
    {
        // The range's length and the int16 argument are unnamed because they play no part: the
        // record belongs to the table as a whole. The lambda's nonzero answer is turned into the
        // failure code given here, so the codec's own error value doesn't reach the caller.
        return OnFocusTable(start, status, kVarTableStoreFailed,
                            [&](ITableModel* table) { return EncodeVarTableAttrRec(table, record); });
    }
    int16 GetVarTableAttr(int32 start, int32, int16, VarTableAttrRec* record, int16 status) override
    {
        return OnFocusTable(start, status, kVarTableReadFailed,
                            [&](ITableModel* table) { return DecodeVarTableAttrRec(table, record); });
    }
    int16 ClearVarTableAttr(int32 start, int32, int16, int16 status) override
    {
        return OnFocusTable(start, status, kVarTableClearFailed,
                            [](ITableModel* table) { return ClearVarTableAttrRec(table); });
    }

    int16 ChangeKeys(int32 start, int32 length, int16 select, ConstStringPtr newKey, int16 status,
                     int32* counter) override
    {
        return OnTaggedFocus(status, [&](suites::TextFocus& focus, TagContext& tags) -> int16 {
            // Widening happens before the visitor is built, since the visitor takes its progress
            // setting and its length from the final range.
            if (!WidenEmptyRange(focus.model, tags, &start, &length))
                return 0;
            VXCVChangeKeysTextCallback visitor(Progress(length), length, PMString(kTextProgressKey), counter);
            if (visitor.GetStatus() != 0)
                return VXCVEngineStatus;
            // The key has to be set before the visit starts, as it isn't among the visitor's
            // constructor arguments.
            visitor.SetNewKey(newKey);
            return VisitRangeTags(focus, tags, visitor, suites::ChangeKeysSequenceName(), start, length, select);
        });
    }

    // Clears the text attribute itself over the range, without the tag manager. That is why it
    // checks only the focus and doesn't go through OnTaggedFocus.
    int16 ClearDataTagAttr(int32 start, int32 length, int16 select, int16 status) override
    {
        if (status != 0)
            return status;
        suites::TextFocus focus(this, true);
        if (!focus.Ready())
            return 0;
        // A named local is needed because ClearTextAttribute takes the class ID by address.
        const ClassID cls = GetDataTagAttrClassID();
        ClearTextAttribute(focus.model, start, length, &cls);
        suites::SelectText(this, focus.model, start, length, select);
        return status;
    }

    int16 ProofRange(int32 start, int32 length, int16 select, int16 status) override
    {
        return OnTaggedFocus(status, [&](suites::TextFocus& focus, TagContext& tags) -> int16 {
            if (!WidenEmptyRange(focus.model, tags, &start, &length))
                return 0;
            VXCVProofStoryCallback visitor(Progress(length), length, PMString(kTextProgressKey));
            if (visitor.GetStatus() != 0)
                return VXCVEngineStatus;
            // Same path as the key change, with a different visitor and sequence name; unlike
            // MergeRange it makes a single pass and uses no first-occurrence tracker.
            return VisitRangeTags(focus, tags, visitor, kProofRangeKey, start, length, select);
        });
    }

    int32 ApplyTagData(tagDataRec& tag, Ptr blob) override { return suites::InsertTagText(this, tag, blob); }

    // A text selection has one fixed mode, so the panel isn't consulted.
    int32 GetPanelMode(IPanelControlData*) override { return 2; }

private:
    using ReadTag = int16 (IVXCVDataTagManager::*)(ITextModel*, tagDataRec&, int32*, int32*, Ptr*, int32*, int32*);

    // Shared body of GetLink, GetNextLink and GetPrevLink. The manager method fills tags.info, the
    // range, the blob and the tag's place; the blob is then decoded into link only if the tag
    // belongs to this product.
    int16 ReadLink(ReadTag read, int32 start, int32 length, int16 select, dbLinkRec* link, int32& tagStart,
                   int32& tagLength, int16 status)
    {
        // Without a record to fill there is nothing to read, and an incoming error still reaches
        // the caller unchanged.
        if (!link)
            return status;
        return OnTaggedFocus(status, [&](suites::TextFocus& focus, TagContext& tags) -> int16 {
            // Marked as unread up front, so the exits below for no tag, a foreign tag or a failed
            // decode leave -1 in place. Callers need this, because no tag and a foreign tag both
            // return 0, the same as success.
            link->readStatus = -1;
            Ptr blob = nullptr;
            (tags.manager.get()->*read)(focus.model, tags.info, &start, &length, &blob, &tagStart, &tagLength);
            if (!blob)
                return 0;
            if (!IsOwnProduct(tags.info[0])) {
                // A foreign tag's blob is never decoded, so it is released here.
                DisposePtr(blob);
                return 0;
            }
            const int16 err = DecodeLinkRecord(blob, 1, link, 0);
            if (err == 0) {
                link->readStatus = 0;
                // The selection moves only after a successful decode, and to the range the manager
                // wrote into start and length; for the next and previous readers that is how the
                // selection can step from tag to tag.
                suites::SelectText(this, focus.model, start, length, select);
            }
            return err;
        });
    }

    // Work on the focus story with the tag manager ready: a failed status
    // passes through, and without either there is nothing to do.
    template <class Work>
    int16 OnTaggedFocus(int16 status, Work work)
    {
        if (status != 0)
            return status;
        // Both helpers live until the work returns, so the lambda can use the references it gets
        // without holding anything itself.
        suites::TextFocus focus(this, true);
        TagContext tags;
        if (!focus.Ready() || !tags.Ready())
            return 0;
        return work(focus, tags);
    }

    // Merges the range's tags through the visitor, then selects what they
    // cover.
    int16 VisitRangeTags(suites::TextFocus& focus, TagContext& tags, IStoryCallback& visitor, const char* sequence,
                         int32& start, int32& length, int16 select)
    {
        // start and length are references to the calling method's own parameters, which lets the
        // manager update them before the selection on the next step reads them.
        tags.manager->MergeDataTags(focus.model, tags.info, &visitor, sequence, &start, &length);
        suites::SelectText(this, focus.model, start, length, select);
        return 0;
    }

    // Work on the table around the focus; a failed piece of work answers
    // failure, and outside any table there is nothing to do.
    template <class Work>
    int16 OnFocusTable(int32 start, int16 status, int16 failure, Work work) const
    {
        if (status != 0)
            return status;
        // TableAt hands over a counted reference, and this InterfacePtr takes it and releases it
        // when the work is done.
        InterfacePtr<ITableModel> table(TableAt(start));
        if (!table)
            return 0;
        // Any nonzero answer counts as failure. A result of 0 therefore covers both work that
        // succeeded and a focus outside any table.
        return work(table) != 0 ? failure : 0;
    }

    // An empty range stands for the own tag at its start; false when there
    // is none.
    static bool WidenEmptyRange(ITextModel* model, TagContext& tags, int32* start, int32* length)
    {
        // A range that already has a length is accepted without looking for tags. A caret at
        // position 50 inside an own tag gets its start and length from the manager's read instead.
        if (*length != 0)
            return true;
        Ptr blob = nullptr;
        tags.manager->GetDataTagAt(model, tags.info, start, length, &blob, nullptr, nullptr);
        // Must be worked out before the blob is freed and the tag info refilled, since both are
        // evidence: a blob shows that a tag was found, and info[0] tells whose it is.
        const bool own = blob && IsOwnProduct(tags.info[0]);
        if (blob)
            DisposePtr(blob);
        // The read above used tags.info for its result, so it is refilled before the caller passes
        // the same context on to a merge.
        tags.Refill();
        return own;
    }

    static int16 Progress(int32 length)
    {
        // Both conditions must hold: with the preference on, a range of 1023 gives 0 and one of
        // 1024 gives 1.
        return GetAppPrefs().GetByte(kPrefsShowProgress) != 0 && length >= kProgressFromLength ? 1 : 0;
    }

    // The table whose cell's text is the focus story (on this host every
    // cell's text is a story of its own), AddRef'd; null outside any table.
    ITableModel* TableAt(int32) const
    {
        // The position argument is ignored; the focus story alone identifies the cell.
        suites::TextFocus focus(this, false);
        if (!focus.model)
            return nullptr;
        IDataBase* db = GetDataBase(focus.model);
        const UID story = GetUID(focus.model);
        // There is no direct step from a cell's story back to its table here, so the search walks
        // every story of the document, its tables and their body cells until one cell names the
        // focus story. The cost grows with the number of cells in the document.
        InterfacePtr<IStoryList> stories(db, db->GetRootUID(), IID_ISTORYLIST);
        for (int32 s = 0; stories && s < stories->GetStoryCount(); ++s) {
            InterfacePtr<ITextModel> holder(db, stories->GetNthStoryUID(s), IID_ITEXTMODEL);
            for (int32 t = 0; holder && t < holder->GetTableCount(); ++t) {
                InterfacePtr<ITableModel> table(db, holder->GetNthTableUID(t), IID_ITABLEMODEL);
                for (int32 r = 0; table && r < table->GetBodyRowCount(); ++r)
                    for (int32 c = 0; c < table->GetColumnCount(); ++c) {
                        InterfacePtr<ITableCell> cell(db, table->GetCellUID(r, c), IID_ITABLECELL);
                        // forget() gives the reference up to the caller; returning the plain
                        // pointer would let the InterfacePtr release it on the way out.
                        if (cell && cell->GetTextStoryUID() == story)
                            return table.forget();
                    }
            }
        }
        return nullptr;
    }
};
CREATE_PMINTERFACE(VXCVSuiteTextCSB, kVXCVSuiteTextCSBImpl);

}  // namespace
