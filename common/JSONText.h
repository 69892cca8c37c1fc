// Reading JSON that comes from outside (stamp and template texts, record and
// attribute blobs, the answers of scripts and servers) into a RapidJSON
// document. Every deliverable compiles this in; the host's document reader
// parses the same way.
//
// The parse is iterative: RapidJSON's recursive parser takes one stack frame
// per level of nesting, so a text of a million "[" would overflow the stack
// instead of being refused. Iteratively the levels live on the heap and such
// a text is just a parse error (or a deep, valid document).
#pragma once

#include <rapidjson/document.h>

#include <cstddef>

// Parses length bytes of text (no terminator needed) into *json; false on a
// parse error, which *json also reports (HasParseError).
bool ParseJSONText(rapidjson::Document* json, const char* text, size_t length);
