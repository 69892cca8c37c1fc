// The interfaces and IDs of the model plug-in (slugtags) that other plug-ins
// reach through the host's object model: frame tag data on page items,
// document preferences, data-tag text and table attributes, and the commands
// that store them. Plug-ins never link each other; each compiles these
// declarations in and reaches the objects by class and interface ID alone.
//
// The model plug-in keeps no product mode. A mode-bound object is reached
// through the IDs of one mode (the tables below); the rest is shared.
#pragma once

#include "platform/mac/MacTypes.h"
#include "platform/sdk/IPMUnknown.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/ScriptPublishing.h"

class AttributeBossList;

// ---- Product modes ------------------------------------------------------------
constexpr int16 kModelModeCorvane = 0;
constexpr int16 kModelModeTarifex = 1;

constexpr PluginID kSlugTagsPluginPrefix = 0xC3900;
constexpr const char* kSlugTagsPluginName = "slugtags";

// ---- Interfaces -----------------------------------------------------------------
constexpr PMIID IID_IVXCVFRAMETAGDATA = 0xC3B00;          // page items, Corvane mode; also every set-data command's data
constexpr PMIID IID_IVXCVFRAMETAGDATA_TARIFEX = 0xC3800;  // page items, Tarifex mode
constexpr PMIID IID_IVXCVDOCPREFS = 0xC3902;              // document workspaces, both modes
constexpr PMIID IID_IVXCVDATATAGTEXTATTR = 0xC3901;       // both text attribute classes
constexpr PMIID IID_IKRLDATATAGTABLEATTR = 0xC3B01;       // the table attribute class
constexpr PMIID IID_IKRLCLEARTABLEOVERRIDESCMDDATA = 0xC3B02;
// The engine's second look for a document blob item. The model plug-in binds
// nothing to these: a document answers them with null.
constexpr PMIID IID_IVXCVDOCPREFS_CORVANE_OLD = 0xC3900;
constexpr PMIID IID_IVXCVDOCPREFS_TARIFEX_OLD = 0xACE00;

// ---- Classes ------------------------------------------------------------------------
constexpr ClassID kVXCVFrameTagSetDataCmdBoss = 0xC3B03;         // Corvane mode
constexpr ClassID kVXFrameTagSetDataCmdBoss = 0xC3803;           // Tarifex mode
constexpr ClassID kVXCVDataTagTextAttrBoss = 0xC3906;            // Corvane mode
constexpr ClassID kVXDataTagTextAttrBoss = 0xACE06;              // Tarifex mode
constexpr ClassID kKRLDataTagTableAttrBoss = 0xE2C19;            // both modes
constexpr ClassID kKRLClearTableOverridesCmdBoss = 0xC3B1B;      // both modes

// Adornment classes: their drawing is the engine's tag display.
constexpr ClassID kVXCVLinkAdornmentBoss = 0xE2C07;      // a frame holding a link record, Corvane
constexpr ClassID kVXLinkAdornmentBoss = 0xE2B07;        // the same, Tarifex
constexpr ClassID kVXCVMarkerAdornmentBoss = 0xE2C0B;    // blob item 'wzkH'
constexpr ClassID kVXCVChartAdornmentBoss = 0xE2C0F;     // blob item 'WZKq' (first of two)
constexpr ClassID kVXCVChartAdornment2Boss = 0xE2C10;    // blob item 'WZKq' (second)
constexpr ClassID kVXCVControlAdornmentBoss = 0xE2C18;   // blob item 'wzkG'
constexpr ClassID kVXCVDataTagTextAdornmentBoss = 0xC3908;   // tagged text, Corvane
constexpr ClassID kVXDataTagTextAdornmentBoss = 0xACE08;     // tagged text, Tarifex

// ---- Implementations ------------------------------------------------------------
constexpr ImplementationID kVXCVDocPrefsImpl = 0xC3906;
constexpr ImplementationID kVXCVFrameTagDataImpl = 0xC3B06;
constexpr ImplementationID kVXCVFrameTagDataPersistImpl = 0xC3B07;
constexpr ImplementationID kVXCVFrameTagSetDataCmdImpl = 0xC3B08;
constexpr ImplementationID kVXCVDataTagTextAttrImpl = 0xC3903;
constexpr ImplementationID kVXCVDataTagReportImpl = 0xC3902;
constexpr ImplementationID kVXCVAttrImportExportImpl = 0xC390C;
constexpr ImplementationID kKRLDataTagTableAttrImpl = 0xE2C03;
constexpr ImplementationID kKRLDataTagTableReportImpl = 0xE2C04;
constexpr ImplementationID kKRLClearTableOverridesCmdImpl = 0xE2C07;
constexpr ImplementationID kKRLClearTableOverridesCmdDataImpl = 0xE2C08;
constexpr ImplementationID kVXCVFrameSlugScriptProviderImpl = 0xE2C26;
constexpr ImplementationID kVXFrameSlugScriptProviderImpl = 0xE2B02;
constexpr ImplementationID kVXCVTextTagScriptProviderImpl = 0xE2C25;
constexpr ImplementationID kVXTextTagScriptProviderImpl = 0xACE01;
constexpr ImplementationID kKRLTableTagScriptProviderImpl = 0xE2C05;

// ---- Script properties (four-character IDs) ---------------------------------------
constexpr ScriptID kVXCVFrameSlugProperty = FourCC("CVsd");
constexpr ScriptID kVXFrameSlugProperty = FourCC("VXsd");
constexpr ScriptID kVXCVTextTagProperty = FourCC("CVvl");
constexpr ScriptID kVXTextTagProperty = FourCC("VXvl");
constexpr ScriptID kKRLTableTagProperty = FourCC("KRta");

// ---- IDs by product mode ----------------------------------------------------------
constexpr PMIID FrameTagDataIID(int16 mode)
{
    return mode == kModelModeCorvane ? IID_IVXCVFRAMETAGDATA : IID_IVXCVFRAMETAGDATA_TARIFEX;
}
constexpr ClassID FrameTagSetDataCmdClass(int16 mode)
{
    return mode == kModelModeCorvane ? kVXCVFrameTagSetDataCmdBoss : kVXFrameTagSetDataCmdBoss;
}
constexpr ClassID LinkAdornmentClass(int16 mode)
{
    return mode == kModelModeCorvane ? kVXCVLinkAdornmentBoss : kVXLinkAdornmentBoss;
}
constexpr ClassID DataTagTextAttrClass(int16 mode)
{
    return mode == kModelModeCorvane ? kVXCVDataTagTextAttrBoss : kVXDataTagTextAttrBoss;
}
constexpr ClassID DataTagTextAdornmentClass(int16 mode)
{
    return mode == kModelModeCorvane ? kVXCVDataTagTextAdornmentBoss : kVXDataTagTextAdornmentBoss;
}
constexpr const char* ModelOwnerName(int16 mode)
{
    return mode == kModelModeCorvane ? "Corvane" : "Tarifex";
}

// ---- Frame tag data ---------------------------------------------------------------
// A page item's tag record: a tag name (not stored), four texts (the first is
// the owner name), int32 flags and a blob (a Memory Manager block, in this
// suite the item's keyed blob). Answered by page items under
// FrameTagDataIID(mode), and by both set-data command classes under
// IID_IVXCVFRAMETAGDATA as the command's data.
class IVXCVFrameTagData : public IPMUnknown {
public:
    virtual void SetTagName(const PMString& name) = 0;
    virtual const PMString& GetTagName() const = 0;
    virtual const PMString& GetOwnerName() const = 0;
    virtual void SetOwnerName(const PMString& text) = 0;
    virtual const PMString& GetSecondText() const = 0;
    virtual void SetSecondText(const PMString& text) = 0;
    virtual const PMString& GetThirdText() const = 0;
    virtual void SetThirdText(const PMString& text) = 0;
    virtual const PMString& GetFourthText() const = 0;
    virtual void SetFourthText(const PMString& text) = 0;
    // "<" owner "_" second "_" third "_" fourth ">", rebuilt on each call.
    virtual const PMString& GetJoinedText() = 0;
    virtual int32 SetFlags(const int32& flags) = 0;
    virtual const int32* GetFlags() const = 0;
    virtual int32 GetBlobSize() const = 0;
    // The stored block, lent; null when there is none.
    virtual Ptr GetBlobPtr() const = 0;
    // A new copy for the caller to dispose of; null without a blob or memory.
    virtual Ptr CopyBlob() const = 0;
    // Takes the block over (null: no blob); the old block is disposed of
    // unless it is the same one.
    virtual void SetBlob(Ptr block) = 0;
    // The four texts, the flags and a block to take over, in one change.
    virtual void SetAll(const PMString& owner, const PMString& second, const PMString& third,
                        const PMString& fourth, const int32* flags, Ptr block) = 0;
};

// ---- Document preferences ---------------------------------------------------------
// On every document's workspace (IDocument::GetDocWorkSpace(), the object
// where documents keep plug-ins' settings) under IID_IVXCVDOCPREFS: tag
// display settings and the document blob. Setters change the document (undoable); a setter given the
// value already stored changes nothing.
class IVXCVDocPrefs : public IPMUnknown {
public:
    virtual int16 GetTagsDisplayed() const = 0;
    virtual void SetTagsDisplayed(int16 value) = 0;
    virtual int16 GetTagsHilited() const = 0;                 // 0 or 1
    virtual void SetTagsHilited(int16 on) = 0;
    virtual void SetHeronChartTagsDisplayed(int16 on) = 0;
    virtual int16 GetHeronChartTagsDisplayed() const = 0;     // 0 or 1
    // A new copy for the caller to dispose of; null without a blob or memory.
    virtual Ptr GetDocBlob() const = 0;
    // Stores a copy of the block (the caller keeps its own), or removes the
    // blob for null. When the copy cannot be allocated the old blob stays and
    // the global error code is set to kOutOfMemoryError.
    virtual void SetDocBlob(Ptr block) = 0;
};

// ---- Data-tag attributes ------------------------------------------------------------
// The operations shared by the text attribute (classes kVXCVDataTagTextAttrBoss
// and kVXDataTagTextAttrBoss, IID_IVXCVDATATAGTEXTATTR) and the table
// attribute (kKRLDataTagTableAttrBoss, IID_IKRLDATATAGTABLEATTR). A new
// attribute has tag ID 0, four empty texts and no blob.
class IVXCVDataTagAttr : public IPMUnknown {
public:
    virtual const PMString& GetOwnerName() const = 0;
    virtual void SetOwnerName(const PMString& text) = 0;
    virtual const PMString& GetSecondText() const = 0;
    virtual void SetSecondText(const PMString& text) = 0;
    virtual const PMString& GetThirdText() const = 0;
    virtual void SetThirdText(const PMString& text) = 0;
    virtual const PMString& GetFourthText() const = 0;
    virtual void SetFourthText(const PMString& text) = 0;
    virtual const PMString& GetJoinedText() = 0;
    virtual void SetTagId(const uint32* id) = 0;
    virtual const uint32* GetTagId() const = 0;
    virtual int32 GetBlobSize() const = 0;
    virtual Ptr GetBlobPtr() const = 0;     // lent
    virtual Ptr CopyBlob() const = 0;       // the caller's; null without a blob or memory
    virtual void SetBlob(Ptr block) = 0;    // taken over; null: no blob
};

class IVXCVDataTagTextAttr : public IVXCVDataTagAttr {};
class IKRLDataTagTableAttr : public IVXCVDataTagAttr {};

// ---- Clearing table overrides ---------------------------------------------------
// The data of kKRLClearTableOverridesCmdBoss: the attributes (by class) to
// clear from the tables of the command's item list.
class IKRLClearTableOverridesCmdData : public IPMUnknown {
public:
    virtual void SetAttributeList(const AttributeBossList& list) = 0;
    virtual const AttributeBossList* GetAttributeList() const = 0;
};
