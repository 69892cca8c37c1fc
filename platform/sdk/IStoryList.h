// A document's stories (IID_ISTORYLIST on the document): every story of its
// database in UID order, those shown in frames, table cells' and text
// paths' stories and scratch stories alike. Stories are made by frames,
// tables, text paths and kNewStoryCmdBoss (a scratch story: item list the
// document, then the new story), and go with kDeleteStoryCmdBoss (item list:
// the stories; a story some column still shows cannot be deleted).
#pragma once

#include "IPMUnknown.h"

class IStoryList : public IPMUnknown {
public:
    virtual int32 GetStoryCount() const = 0;
    virtual UID GetNthStoryUID(int32 index) const = 0;
};
