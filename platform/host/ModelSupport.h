// Host-side helpers of the document model: the base of the host's persistent
// implementations, and the building blocks that new documents and the host's
// commands share (spreads with their pages and layers, frames, deletion of
// item trees). Callers are inside a command, or building a new document.
#pragma once

#include <string>
#include <vector>

#include "PersistFields.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/PMRect.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

namespace host {

// A host implementation whose persistent state is one struct with Fields().
template <class I, class State>
class PersistentImpl : public CPMUnknown<I> {
public:
    explicit PersistentImpl(IPMUnknown* boss) : CPMUnknown<I>(boss) {}
    void ReadWrite(IPMStream* s, ImplementationID)
    {
        StreamFieldIO io(s);
        fState.Fields(io);
    }

protected:
    IDataBase* DB() const { return hostsdk::GetDataBase(this); }
    UID Self() const { return hostsdk::GetUID(this); }
    // Notes the change and sets the value when it differs.
    template <class T>
    void Set(T& field, const T& value)
    {
        if (field == value)
            return;
        this->PreDirty();
        field = value;
    }
    State fState;

public:
    using StateType = State;
    template <class>
    friend struct StateCopyRegistration;
};

// Lets the change journal keep copies of an implementation's state instead
// of its bytes (PersistFields.h). For implementations whose ReadWrite is
// PersistentImpl's own, so that the copy and the bytes are the same state;
// one that tidies its state after reading has StateRead(), which putting a
// copy back calls too.
template <class Impl>
struct StateCopyRegistration {
    using State = typename Impl::StateType;
    struct Copy final : StateCopy {
        explicit Copy(const State& s) : state(s) {}
        std::vector<uchar> Bytes() const override
        {
            State s = state;
            return EncodeStateBytes([&](FieldIO& io) { s.Fields(io); });
        }
        State state;
    };
    explicit StateCopyRegistration(ImplementationID impl) { RegisterStateCopier(impl, StateCopier{&Take, &Put}); }
    static std::shared_ptr<const StateCopy> Take(const IPMUnknown* instance)
    {
        return std::make_shared<Copy>(static_cast<const Impl*>(instance)->fState);
    }
    static void Put(IPMUnknown* instance, const StateCopy& copy)
    {
        auto* impl = static_cast<Impl*>(instance);
        impl->fState = static_cast<const Copy&>(copy).state;
        if constexpr (requires { impl->StateRead(); })
            impl->StateRead();
    }
};

struct DocumentContents;

namespace model {

enum class FrameKind { Text, Graphic };

// Whether the objects of a document file fit together: every reference the
// host follows leads to an object of the right class, parents and children
// agree, nothing is its own ancestor, and every host interface's bytes are
// exactly its fields. False with the first fault, naming its object's UID.
// A document that fails is not opened: opening it would drop or zero what
// does not fit, and saving would write that loss back.
bool CheckContents(const DocumentContents& contents, std::string* why);

// A spread (or master spread) with its pages layer, `pages` pages side by
// side and one content layer per document layer. Not yet in any list.
UID NewSpread(IDataBase* db, ClassID cls, int32 pages, PMReal width, PMReal height, UID master);
// A page at the right of the spread's last page, based on `master`; the
// spread's pasteboard grows with it. Its UID, kInvalidUID on failure.
// Whether an item of those bounds lies on a page of those (their areas
// overlap; an item without area touches the page).
bool LiesOn(const PMRect& item, const PMRect& page);
UID AddPageToSpread(IDataBase* db, UID spread, PMReal width, PMReal height, UID master);
// A document layer at the end of the layer list, with its content layer in
// every spread and master spread.
UID NewDocumentLayer(IDataBase* db, const PMString& name);
// A frame on top of `parent` (a spread layer or a group): a spline item with
// a column item and a new story (text), or with a placed graphic when a path
// is given (graphic).
UID NewFrame(IDataBase* db, UID parent, const PMRect& bounds, FrameKind kind, const std::u16string& text,
             const std::string& linkPath);
// Removes an item from its parent and deletes it with everything below it;
// a story goes with the last column that shows it.
void DeleteItemTree(IDataBase* db, UID item);
// Deletes a story with its tables, their cells and the cells' stories.
void DeleteStory(IDataBase* db, UID story);
// The first content layer of the spread that holds a page.
UID FirstContentLayerOfPage(IDataBase* db, UID page);
// The union of the bounds of items.
PMRect UnionBounds(IDataBase* db, const std::vector<UID>& items);
// Sets an item's inner bounds (its outline) and nothing else: its matrix and
// its children stay. Inside a command.
void SetInnerBounds(IDataBase* db, UID item, const PMRect& inner);

}  // namespace model
}  // namespace host
