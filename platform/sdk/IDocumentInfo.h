// What a document says about itself and how it is typed on disk:
//
//   IDocumentInfo (on documents)       the descriptive record: two texts and
//                                      two text lists; set it with
//                                      kSetDocumentInfoCmdBoss, whose
//                                      IDocumentInfoCmdData changes only the
//                                      fields it was given
//   IDocumentSetup (on documents)      page size, orientation and margins,
//                                      as the new-document options gave them
//   IWorkspaceReals (on workspaces)    a pair of reals kept with the document
//   IFileTypeRegistry (utilities)      the host's file types by number: the
//                                      document file's magic bytes (0x101) and
//                                      its Mac type, creator and extension (0x111)
//
// Mac file types and creators live in an extended attribute of the file
// (FileTypeUtils), so they survive a copy that keeps attributes.
#pragma once

#include <string>
#include <vector>

#include "HostIDs.h"
#include "IDFile.h"
#include "IPMUnknown.h"
#include "PMString.h"

class IDocumentInfo : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IDOCUMENTINFO.v };
    enum Text : int32 { kTitle = 0, kAuthor = 1 };
    enum List : int32 { kKeywords = 0, kCategories = 1 };
    virtual PMString GetText(int32 which) const = 0;
    virtual std::vector<PMString> GetList(int32 which) const = 0;
    // The host's, inside kSetDocumentInfoCmdBoss.
    virtual void SetText(int32 which, const PMString& text) = 0;
    virtual void SetList(int32 which, const std::vector<PMString>& list) = 0;
};

// The set command's data: a field not given is left as the document has it.
class IDocumentInfoCmdData : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IDOCUMENTINFOCMDDATA.v };
    virtual void SetText(int32 which, const PMString& text) = 0;
    virtual void SetList(int32 which, const std::vector<PMString>& list) = 0;
    virtual bool16 HasText(int32 which) const = 0;
    virtual bool16 HasList(int32 which) const = 0;
    virtual PMString GetText(int32 which) const = 0;
    virtual std::vector<PMString> GetList(int32 which) const = 0;
};

class IDocumentSetup : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IDOCUMENTSETUP.v };
    virtual bool16 IsLandscape() const = 0;
    // The document's page width and height in points (either may be null).
    // A page can be sized on its own later; this stays the document's. A
    // file written before the size was kept answers its first page's size.
    virtual void GetPageSize(PMReal* width, PMReal* height) const = 0;
    // Left, top, right, bottom in points.
    virtual void GetMargins(PMReal* left, PMReal* top, PMReal* right, PMReal* bottom) const = 0;
};

class IWorkspaceReals : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IWORKSPACEREALS.v };
    virtual void Set(PMReal first, PMReal second) = 0;   // marks the workspace changed
    virtual void Get(PMReal* first, PMReal* second) const = 0;
};

// File-type numbers of the registry.
constexpr int32 kDocumentMagicFileType = 0x101;
constexpr int32 kDocumentFileType = 0x111;

struct FileTypeInfo {
    uint32 macType = 0;
    uint32 creator = 0;
    PMString extension;      // without its dot
    std::string magic;       // the bytes a file of the type has at magicOffset
    int32 magicOffset = 0;
};

class IFileTypeRegistry : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IFILETYPEREGISTRY.v };
    // False, *info untouched, for a number the host does not know.
    virtual bool16 GetFileTypeInfo(int32 fileType, FileTypeInfo* info) const = 0;
};

namespace FileTypeUtils {
// kSuccess when the file exists and took them.
ErrorCode SetMacTypeAndCreator(const IDFile& file, uint32 macType, uint32 creator);
// False when the file has none.
bool GetMacTypeAndCreator(const IDFile& file, uint32* macType, uint32* creator);
}  // namespace FileTypeUtils
