// The document file: one JSON file holding every object of a document's
// database.
//
//   { "format": "vdphost-document", "version": 1, "root": 1, "nextUID": 40,
//     "objects": [
//       { "uid": 5, "class": "0x6201",
//         "interfaces": [
//           { "iid": "0x2C04", "impl": "0x327", "hierarchy": { "parent": 4, "children": [6] } },
//           { "iid": "0xC3B00", "impl": "0xC3B07", "bytes": "AAAAAQ==" } ] } ] }
//
// Objects come in UID order and interfaces in interface-ID order. A host
// interface with a field codec is written as readable fields under the
// codec's name; any other (plug-ins' data, opaque to the host) as base64 of
// its stream bytes. Readable fields are written only when they turn back
// into exactly the same bytes, so reading a written file gives the same
// states, and writing them again gives the same file byte for byte.
// Hand-written files may leave fields out: they keep their defaults.
#pragma once

#include <map>
#include <string>

#include "Database.h"
#include "platform/sdk/IDFile.h"

namespace host {

struct DocumentContents {
    UID root = kInvalidUID;
    uint32 nextUID = 1;
    std::map<UID, ObjectState> objects;
};

std::string SerializeDocument(Database& db);
// The bytes every document file starts with, the same for all.
std::string DocumentFileHead();
bool ParseDocument(const std::string& json, DocumentContents* out, std::string* why);

// Written under path + ".saving" and renamed, so a failed write leaves any
// earlier file as it was; the new file keeps the old one's mode and owner,
// and a read-only file is refused. A ".saving" file left by a killed save is
// removed by the next save or read.
bool WriteDocumentFile(Database& db, const IDFile& file, std::string* why);
bool ReadDocumentFile(const IDFile& file, DocumentContents* out, std::string* why);

std::string Base64Encode(const std::vector<uchar>& bytes);
bool Base64Decode(const std::string& text, std::vector<uchar>* bytes);

}  // namespace host
