// The selection-suite skeleton every plug-in with suites builds on. A suite
// is an abstract part on the host's abstract selection and concrete parts on
// its layout, text and table selections. An abstract part asks its own
// object for the concrete parts of the current selection that answer the
// suite's interface and calls them from the last to the first:
//   any      the first non-zero answer, at once; 0 when all answer 0;
//   each     every part, no answer;
//   process  0 without a part; otherwise one unnamed command sequence around
//            the calls, so that the operation is one undo step, calling while
//            the answer is 0 and handing each answer to the host's global
//            error code; the last answer.
// Also the generic first slots of the concrete frame, text and table parts
// (the selection's items, text focus and cell area) and the selection
// extension that forwards the host's hooks to a concrete frame part.
#pragma once

#include <memory>
#include <vector>

#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/ISelectionSuites.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/UIDRef.h"

namespace suites {

template <class I>
class ConcreteParts {
public:
    ConcreteParts(const IPMUnknown* self, PMIID iid)
    {
        InterfacePtr<ISelectionTarget> target(static_cast<ISelectionTarget*>(
            self->QueryInterface(IID_ISELECTIONTARGET)));
        if (target)
            fParts = target->QueryConcreteParts(iid);
    }
    ~ConcreteParts()
    {
        for (IPMUnknown* p : fParts)
            p->Release();
    }
    ConcreteParts(const ConcreteParts&) = delete;
    ConcreteParts& operator=(const ConcreteParts&) = delete;
    bool Empty() const { return fParts.empty(); }
    int32 Count() const { return int32(fParts.size()); }
    I* At(int32 i) const { return static_cast<I*>(fParts[size_t(i)]); }

private:
    std::vector<IPMUnknown*> fParts;
};

template <class I, class R, class F>
R Any(const IPMUnknown* self, PMIID iid, F call)
{
    ConcreteParts<I> parts(self, iid);
    for (int32 i = parts.Count() - 1; i >= 0; --i)
        if (R answer = call(parts.At(i)))
            return answer;
    return R(0);
}

template <class I, class F>
void Each(const IPMUnknown* self, PMIID iid, F call)
{
    ConcreteParts<I> parts(self, iid);
    for (int32 i = parts.Count() - 1; i >= 0; --i)
        call(parts.At(i));
}

template <class I, class R, class F>
R Process(const IPMUnknown* self, PMIID iid, F call)
{
    ConcreteParts<I> parts(self, iid);
    if (parts.Empty())
        return R(0);
    CmdUtils::SequenceContext sequence;
    R answer = 0;
    for (int32 i = parts.Count() - 1; i >= 0 && answer == 0; --i) {
        answer = call(parts.At(i));
        ErrorUtils::PMSetGlobalErrorCode(ErrorCode(answer));
    }
    return answer;
}

}  // namespace suites

// In place of each item that is no frame, the frame that encloses it (its
// nearest ancestor that is a frame); keepOption non-zero keeps the items
// themselves when they are frames already. Duplicates are dropped.
void ReplaceFramesWithContent(UIDList& items, int16 keepOption);

namespace suites {

// The page items of a layout selection (the concrete part's own object); an
// empty list without one.
inline UIDList LayoutSelectionItems(const IPMUnknown* part)
{
    InterfacePtr<ILayoutTarget> target(static_cast<ILayoutTarget*>(part->QueryInterface(IID_ILAYOUTTARGET)));
    return target ? target->GetItemList(1, 0) : UIDList();
}

// The text selection's focus, AddRef'd; null without a text selection or
// focus.
inline InterfacePtr<ITextFocus> TextSelectionFocus(const IPMUnknown* part)
{
    InterfacePtr<ITextTarget> target(static_cast<ITextTarget*>(part->QueryInterface(IID_ITEXTTARGET)));
    return InterfacePtr<ITextFocus>(target ? target->QueryTextFocus() : nullptr);
}

// Text slot 4: the focus's range and story; without a focus nothing is
// written. Always 0.
inline int32 GetFocusSelection(const IPMUnknown* part, int32& start, int32& end, UIDRef& story)
{
    InterfacePtr<ITextFocus> focus = TextSelectionFocus(part);
    if (!focus)
        return 0;
    start = focus->GetStart();
    end = focus->GetStart() + focus->GetLength();
    InterfacePtr<ITextModel> model(focus->QueryModel());
    story = model ? UIDRef(GetDataBase(model), GetUID(model)) : UIDRef();
    return 0;
}

// Table slot 4: the table selection's cell area; left as it was without one.
inline int32 GetSelectionCells(const IPMUnknown* part, GridArea& area)
{
    InterfacePtr<ITableTarget> target(static_cast<ITableTarget*>(part->QueryInterface(IID_ITABLETARGET)));
    if (target)
        area = target->GetRange();
    return 0;
}

// The selection extension on a layout selection: forwards the host's hooks to
// the concrete frame part CSB found under the suite interface I there. CSB
// offers ExtensionHook1 to 4, HandleSuiteDataChange and
// GetObservedInterfaceIDs.
template <class CSB, class I>
class SuiteSelectionExtension : public CPMUnknown<ISelectionExtension> {
public:
    explicit SuiteSelectionExtension(IPMUnknown* boss) : CPMUnknown<ISelectionExtension>(boss) {}

    void Extension1(void* a, void* b, void* c) override
    {
        if (auto s = Suite(this))
            s->ExtensionHook3(a, b, c);
    }
    void SelectionChanged(SelectionBroadcastData* data, ClassID theChange, void* message) override
    {
        if (auto s = Suite(this))
            s->HandleSuiteDataChange(data, theChange, message);
    }
    void Extension3(void* a, void* b, void* c, void* d, void* e, IPMUnknown* from) override
    {
        if (auto s = Suite(from))
            s->ExtensionHook4(a, b, c, d, e);
    }
    std::vector<PMIID>* GetObservedInterfaces() override
    {
        auto s = Suite(this);
        return s ? s->GetObservedInterfaceIDs() : nullptr;
    }
    void Extension5() override
    {
        if (auto s = Suite(this))
            s->ExtensionHook1();
    }
    void Extension6() override
    {
        if (auto s = Suite(this))
            s->ExtensionHook2();
    }

private:
    static InterfacePtr<CSB> Suite(const IPMUnknown* on)
    {
        if (!on)
            return InterfacePtr<CSB>();
        return InterfacePtr<CSB>(static_cast<CSB*>(static_cast<I*>(on->QueryInterface(PMIID(I::kDefaultIID)))));
    }
};

// A processed command that changed the data under `protocol` on an item of
// the selection tells the selection that the suite `suite` changed.
inline void NoteSuiteDataChange(SelectionBroadcastData* data, ClassID theChange, void* message, PMIID protocol,
                                const UIDList& selection, PMIID suite)
{
    auto* note = static_cast<SelectionNoticeMessage*>(message);
    if (!data || theChange != kCommandProcessedNotice || !note || !note->command || note->protocol != protocol)
        return;
    if (note->command->GetCommandState() != ICommand::kDone)
        return;
    const UIDList* changed = note->command->GetItemList();
    if (!changed || changed->IsEmpty() || changed->GetDataBase() != selection.GetDataBase())
        return;
    for (UID uid : *changed)
        if (selection.Contains(uid)) {
            data->Insert(suite, nullptr);
            return;
        }
}

}  // namespace suites
