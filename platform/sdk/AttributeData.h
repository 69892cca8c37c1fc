// Attributes as the host keeps them: an attribute is an object of an
// attribute class (a plug-in's or the host's) whose state is the bytes its
// persistent implementations stream. Text runs and table overrides store the
// class and those bytes, so attributes of a plug-in that is not loaded stay
// as they are, and copying text copies the bytes.
#pragma once

#include <vector>

#include "IPMUnknown.h"

struct TextAttribute {
    ClassID cls;
    std::vector<uchar> data;
    friend bool operator==(const TextAttribute& a, const TextAttribute& b) { return a.cls == b.cls && a.data == b.data; }
};

namespace hostsdk {
// The attribute object's class and state: every persistent implementation of
// its class, in the class's interface order, streamed one after the other.
// False for a null object.
bool StreamAttribute(const IPMUnknown* attribute, TextAttribute* out);
// A new attribute object (outside any database) of the attribute's class
// whose implementations read the bytes; the interface `iid` of it, AddRef'd.
// Null when the class is unknown, lacks `iid`, or its implementations find
// the bytes damaged (the stream ends in an error state).
IPMUnknown* CreateAttribute(const TextAttribute& attribute, PMIID iid);
// The same, answering the object's first interface whatever it is.
IPMUnknown* CreateAttribute(const TextAttribute& attribute);
}
