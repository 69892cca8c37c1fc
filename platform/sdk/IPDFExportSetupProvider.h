// The hooks of the host's PDF export.
//
// Export set-up providers: classes whose IK2ServiceProvider offers
// kPDFExportSetupService and that carry IPDFExportSetupProvider. One object
// of each is made per export and called, in registration order, with
//   kind 0  at the start (page invalid, position 0),
//   kind 1  before each position of the page list (the page's UID and its
//           zero-based position); the page is written only when every
//           provider answered 1, and it is drawn after the answers, so a
//           provider may change the document first,
//   kind 5  before the end, when the file leaves something out without
//           failing (an item that cannot be drawn, a missing picture):
//           `text` says what (position 0),
//   kind 4  at the end (position: the number of positions gone through).
// The session object answers IPDFDocumentParts and IPDFMetadataDicts: the
// tree built there is written into the PDF as its document-part tree
// (/DPartRoot in the catalog, /DPM metadata dictionaries on nodes).
#pragma once

#include <vector>

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMString.h"

class IDataBase;

struct PDFExportMessage {
    enum Kind : int32 { kStartExport = 0, kBeginPage = 1, kEndExport = 4, kLeftOut = 5 };
    int32 kind = kStartExport;
    IPMUnknown* session = nullptr;   // the export session (not AddRef'd)
    IDataBase* db = nullptr;         // the exported document's database
    UID page = kInvalidUID;
    const char* text = nullptr;      // kLeftOut: UTF-8, else null
};

class IPDFExportSetupProvider : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IPDFEXPORTSETUPPROVIDER.v };
    // 1: write the page (or go on); 0: leave the page out.
    virtual int16 HandlePDFExportMessage(const PDFExportMessage& message, int32 pagePosition) = 0;
};

// The document-part tree of the export (IID_IPDFDOCUMENTPARTS).
class IPDFDocumentParts : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IPDFDOCUMENTPARTS.v };
    using NodeHandle = int64;   // 0: none
    // The names of the tree's levels, root first (/NodeNameList).
    virtual void SetLevelNames(const std::vector<PMString>& names) = 0;
    // The level that holds one record each (/RecordLevel), from 0 at the root.
    virtual void SetRecordLevel(int32 level) = 0;
    virtual NodeHandle CreateRootNode(int32 reserved) = 0;
    // A node under `parent`, at the level below it; `childLevel` says which
    // level the caller means (checked against it).
    virtual NodeHandle AddChildNode(NodeHandle parent, int32 childLevel) = 0;
    // Adds a position of the export's page list to a leaf node; positions
    // whose page was left out are dropped. `last` closes the node's page list.
    virtual ErrorCode AddPage(NodeHandle node, int32 pagePosition, bool16 last) = 0;
    virtual ErrorCode AttachMetadata(NodeHandle node, int32 dictionary) = 0;
};

// Metadata dictionaries of the document-part tree (IID_IPDFMETADATADICTS).
class IPDFMetadataDicts : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IPDFMETADATADICTS.v };
    // A new empty dictionary; its handle (from 1), 0 on failure.
    virtual int32 CreateDictionary(int32 reserved) = 0;
    virtual ErrorCode SetTextValue(int32 dictionary, const PMString& key, const PMString& value) = 0;
    virtual ErrorCode AddDictionary(int32 parent, const PMString& key, int32 child) = 0;
};
