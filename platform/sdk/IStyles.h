// Paragraph and character styles. A document's workspace holds two style
// groups (IID_IPARASTYLEGROUPMANAGER, IID_ICHARSTYLEGROUPMANAGER), each with
// its root style, "[No paragraph style]" and "[No character style]", which
// has no attributes; every other style is based on another of its group
// (the root when none is named) and adds its attributes to that one's.
// Text takes its paragraph style from the paragraph strand and its character
// style from the character strand; the attributes in force are, by
// precedence: character overrides, character style, paragraph overrides,
// paragraph style, the composer's defaults.
#pragma once

#include <vector>

#include "AttributeBossList.h"
#include "ICommand.h"
#include "IPMUnknown.h"
#include "PMString.h"
#include "UIDRef.h"

class IStyleInfo : public IPMUnknown {   // IID_ISTYLEINFO on kParaStyleBoss, kCharStyleBoss
public:
    virtual PMString GetName() const = 0;
    virtual UID GetBasedOn() const = 0;   // kInvalidUID for a root style
    virtual std::vector<TextAttribute> GetAttributes() const = 0;   // its own, without those it is based on
    // Host side (inside a command).
    virtual void Set(const PMString& name, UID basedOn, const std::vector<TextAttribute>& attributes) = 0;
};

class IStyleGroupManager : public IPMUnknown {
public:
    virtual UID GetRootStyleUID() const = 0;
    // The style of that name (case-sensitive; the root's name finds the root);
    // kInvalidUID when there is none.
    virtual UID FindByName(const PMString& name) const = 0;
    virtual int32 GetStyleCount() const = 0;          // the root first
    virtual UID GetNthStyleUID(int32 index) const = 0;
    // Host side (inside a command).
    virtual void AddStyle(UID style) = 0;
    virtual void SetRootStyleUID(UID style) = 0;
};

namespace TextStyleUtils {
constexpr const char* kRootParaStyleName = "[No paragraph style]";
constexpr const char* kRootCharStyleName = "[No character style]";
// The style group of a strand in a document's database; null when none. AddRef'd.
IStyleGroupManager* QueryStyleGroup(IDataBase* db, ClassID strand);
// A command that makes a style in the group of the strand: *style (after
// processing) its UID. It fails for an empty name, a name the group has, or
// a based-on style outside the group.
ICommand* BuildNewStyleCmd(IDataBase* db, ClassID strand, const PMString& name, UID basedOn,
                           const AttributeBossList& attributes);
UID NewStyleUID(ICommand* processedNewStyleCmd);
// Applies the style of that name of the strand's group over the range; the
// command fails (and changes nothing) when no style has that name.
ICommand* BuildApplyStyleByNameCmd(const UIDRef& story, int32 start, int32 length, const PMString& name,
                                   ClassID strand, bool16 clearOverrides = 0);
// The name of the style in force at a position; empty when none.
PMString GetStyleNameAt(const UIDRef& story, int32 position, ClassID strand);
}  // namespace TextStyleUtils
