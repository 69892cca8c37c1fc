// How an abstract suite part combines the concrete parts of the current
// selection. It asks its own object (the abstract selection) for the parts
// that answer the suite's interface and calls them from the last to the
// first:
//   any      the first non-zero answer, at once; 0 when all answer 0;
//   each     every part, no answer;
//   process  0 without a part; otherwise one unnamed command sequence around
//            the calls, so that the operation is one undo step, calling while
//            the answer is 0 and handing each answer to the host's global
//            error code; the last answer.
#pragma once

#include <vector>

#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/ISelectionSuites.h"
#include "platform/sdk/InterfacePtr.h"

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
