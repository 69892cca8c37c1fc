// The host's own IDs that plug-ins hard-code: classes, interfaces,
// implementations and services of the host. One table, one name each. The
// numbers live in separate ID spaces (see K2Types.h).
#pragma once

#include "K2Types.h"

// Classes of the host.
constexpr ClassID kSessionBoss = 0x0101;
constexpr ClassID kWorkspaceBoss = 0x0102;
constexpr ClassID kApplicationBoss = 0x0103;
constexpr ClassID kDocBoss = 0x0110;
constexpr ClassID kSpreadBoss = 0x1401;            // (5121)
constexpr ClassID kMasterPagesBoss = 0x050F;       // (1295)
constexpr ClassID kPageBoss = 0x0501;              // (1281)
constexpr ClassID kSpreadLayerBoss = 0x0301;       // the parent of a layer's top-level items (769)
constexpr ClassID kDocumentLayerBoss = 0x0115;
constexpr ClassID kSplineItemBoss = 0x6201;        // a graphic frame or shape (25089)
constexpr ClassID kMultiColumnItemBoss = 0x0263;   // a text frame's column container (its first child)
constexpr ClassID kGroupItemBoss = 0x0401;         // (1025)
constexpr ClassID kInteractiveItemBoss = 0x660B;   // a page item shown by its child items, as a button (26123)
constexpr ClassID kTextStoryBoss = 0x0130;
constexpr ClassID kPlacedGraphicItemBoss = 0x6601; // a graphic frame's placed content (its first child; 26113)
constexpr ClassID kDocWorkspaceBoss = 0x0116;      // a document's settings object; plug-ins add prefs to it
constexpr ClassID kDocumentSignalMgrBoss = 0x0141; // what document responders are handed
constexpr ClassID kDialogBoss = 0x0160;            // dialogs made by the dialog manager
constexpr ClassID kPageItemBoss = 0x011F;          // the parent class of page items: hierarchy, geometry, subject
constexpr ClassID kCommandSequenceBoss = 0x0140;
constexpr ClassID kStartupShutdownProviderBoss = 0x0150;
constexpr ClassID kUtilsBoss = 0x0170;             // the host's utilities (script arguments)
constexpr ClassID kCommandClass44813 = 44813;      // the command class some interceptors stop
constexpr ClassID kTableModelBoss = 0x0131;        // a table anchored in a story: rows, columns, cells
constexpr ClassID kTableCellBoss = 0x0132;         // one cell of a table; its text is a story of its own
constexpr ClassID kTextAdornmentListBoss = 0x0171; // what attribute reports add text adornments to

// Host commands (command classes). Each is also the change ID its DoNotify announces.
constexpr ClassID kNewFrameCmdBoss = 0x050C;       // data: the host's; makes a text or graphic frame
constexpr ClassID kDeleteCmdBoss = 0x0502;         // deletes the page items of its item list
constexpr ClassID kGroupCmdBoss = 0x0503;          // groups the page items of its item list
constexpr ClassID kReplaceTextCmdBoss = 0x0504;    // replaces a range of a story's text
constexpr ClassID kSetLinkPathCmdBoss = 0x050D;    // sets a graphic frame's placed file
constexpr ClassID kNewPageCmdBoss = 1285;          // adds a page in a spread of its own; list one spread: at its end;
                                                   // with IID_INEWPAGECMDDATA: pages at a position (ISpreadCmdData.h)
constexpr ClassID kSetBoundsCmdBoss = 0x0507;      // sets the bounds of the items of its item list
constexpr ClassID kApplyTextAttrCmdBoss = 0x0508;  // applies and removes character attributes over a range
constexpr ClassID kNewTableCmdBoss = 0x050B;       // anchors a new table in a story (1289 is the delete-page command)
constexpr ClassID kApplyTableAttrCmdBoss = 0x050A; // applies attribute overrides to tables or cells
constexpr ClassID kDeleteTableRowsCmdBoss = 0x05E4; // deletes a range of a table's rows
constexpr ClassID kDeleteTableCmdBoss = 0x05E5;     // deletes a table from its story
constexpr ClassID kMergeTableCellsCmdBoss = 0x0622; // merges a rectangle of a table's cells into one
constexpr ClassID kAddPageItemAdornmentCmdBoss = 0x2C3B;     // data IID_ICLASSIDDATA: the adornment class
constexpr ClassID kRemovePageItemAdornmentCmdBoss = 0x2C3C;  // the same, removing it

// Changes announced without a command.
constexpr ClassID kDocumentAddedChange = 0x0510;   // to the document list's subject
constexpr ClassID kDocumentRemovedChange = 0x0511;

// Interfaces of the host.
constexpr PMIID IID_ISESSION = 0x0201;
constexpr PMIID IID_IWORKSPACE = 0x0202;
constexpr PMIID IID_IAPPLICATION = 0x0203;
constexpr PMIID IID_IK2SERVICEPROVIDER = 0x0210;
constexpr PMIID IID_ISTARTUPSHUTDOWN = 0x0211;
constexpr PMIID IID_IIDLETASK = 0x0212;
constexpr PMIID IID_IRESPONDER = 0x0213;
constexpr PMIID IID_IOBSERVER = 0x0214;
constexpr PMIID IID_ISUBJECT = 0x0119;
constexpr PMIID IID_ICOMMAND = 0x0220;
constexpr PMIID IID_ICOMMANDSEQUENCE = 0x0221;
constexpr PMIID IID_ICOMMANDPROCESSOR = 0x0222;
constexpr PMIID IID_ICOMMANDINTERCEPTOR = 0x0223;
constexpr PMIID IID_IDOCUMENT = 0x0E02;              // on the document (a database's root)
constexpr PMIID IID_ISCRIPT = 0x0240;                // a script object (scripting targets)
constexpr PMIID IID_ISCRIPTPROVIDER = 0x0241;        // on a plug-in's script-provider class
constexpr PMIID IID_IDIALOGMGR = 284;              // on the application
constexpr PMIID IID_IPAGELIST = 1324;              // on a document
constexpr PMIID IID_IHIERARCHY = 0x2C04;           // on spreads, layers, pages and page items (11268)
constexpr PMIID IID_IGRAPHICFRAMEDATA = 0x16CD;    // on spline items: the frame tests (5837)
constexpr PMIID IID_IOWNEDITEMHOLDER = 0xCA13;     // parent of inline and anchored items
constexpr PMIID IID_IMENUMANAGER = 0xD204;         // on the application's action components
constexpr PMIID IID_ISIGNALMGR = 0x0216;           // on the signal manager handed to responders
constexpr PMIID IID_IDOCUMENTSIGNALDATA = 3614;     // the signal manager's document and file
constexpr PMIID IID_IDOCUMENTLIST = 3585;          // on the application; also the document-list protocol
constexpr PMIID IID_IDOCFILEHANDLER = 0x0231;      // on the application: save, revert and close of documents
constexpr PMIID IID_ISPREADLIST = 0x0232;          // on a document
constexpr PMIID IID_IMASTERSPREADLIST = 0x1401;    // on a document
constexpr PMIID IID_ILAYERLIST = 0x0301;           // on a document: its document layers
constexpr PMIID IID_IDOCWORKSPACEREF = 0x2201;     // on a document: names its workspace object
constexpr PMIID IID_IUIDDATA = 4100;               // a reference to one object (command data)
constexpr PMIID IID_ISPREAD = 0x0233;              // on spreads and master spreads
constexpr PMIID IID_IMASTERSPREAD = 0x0234;        // on master spreads: name and prefix
constexpr PMIID IID_IMASTERPAGE = 0x0235;          // on pages: the master spread applied
constexpr PMIID IID_IDOCUMENTLAYER = 0x0236;       // on document layers
constexpr PMIID IID_ISPREADLAYER = 0x0237;         // on spread layers
constexpr PMIID IID_IGEOMETRY = 0x0238;            // bounds of pages, spreads and page items
constexpr PMIID IID_ITEXTFRAMECOLUMN = 0xCA12;     // on a text frame's column item: its story
constexpr PMIID IID_ITEXTMODEL = 0x0252;           // on stories
constexpr PMIID IID_ILINKDATA = 0x02AE;            // on placed graphics: the placed file (was 595, files keep reading)
constexpr PMIID IID_IDIALOG = 0x0254;              // on dialogs
constexpr PMIID IID_ISCRIPTARGS = 30489;           // on the utilities: the script-argument store
constexpr PMIID IID_IPAGEITEMADORNMENTLIST = 0x2C25; // on page items: the adornment classes drawn with them
constexpr PMIID IID_ICLASSIDDATA = 0x016C;           // a class ID (command data)
constexpr PMIID IID_IATTRREPORT = 0x0255;            // on text attribute classes
constexpr PMIID IID_IATTRIMPORTEXPORT = 0x0256;      // on text attribute classes: their tagged-text form
constexpr PMIID IID_ITABLEATTRREPORT = 0x0257;       // on table attribute classes
constexpr PMIID IID_ITEXTADORNMENTLIST = 0x0258;     // what reports add text adornments to
constexpr PMIID IID_ITABLEMODEL = 0x0259;            // on tables
constexpr PMIID IID_ITABLECELL = 0x025A;             // on cells
constexpr PMIID IID_IADORNMENTSHAPE = 0x025B;        // on page items: drawing of a plug-in with the item
constexpr PMIID IID_ITEXTADORNMENT = 0x025C;         // on text attribute classes: drawing under their runs
constexpr PMIID IID_ITABLEATTRIBUTES = 0xB619;       // on tables and cells: their overrides, for scripts and plug-ins
constexpr PMIID IID_ITABLEATTRMODIFIER = 0xB645;     // on tables and cells: override changes inside a command
constexpr PMIID IID_ITABLECOMMANDS = 0xB63B;         // on tables: delete rows, delete the table

// Implementations of the host.
constexpr ImplementationID kSessionImpl = 0x0301;
constexpr ImplementationID kWorkspaceImpl = 0x0302;
constexpr ImplementationID kApplicationImpl = 0x0303;
constexpr ImplementationID kStartupShutdownProviderImpl = 0x0310;
constexpr ImplementationID kIdleTaskProviderImpl = 0x0311;
constexpr ImplementationID kDocumentImpl = 0x0320;
constexpr ImplementationID kSpreadListImpl = 0x0321;
constexpr ImplementationID kMasterSpreadListImpl = 0x0322;
constexpr ImplementationID kPageListImpl = 0x0323;
constexpr ImplementationID kLayerListImpl = 0x0324;
constexpr ImplementationID kUIDDataImpl = 0x0325;
constexpr ImplementationID kSubjectImpl = 0x0326;
constexpr ImplementationID kHierarchyImpl = 0x0327;
constexpr ImplementationID kGeometryImpl = 0x0328;
constexpr ImplementationID kSpreadImpl = 0x0329;
constexpr ImplementationID kMasterSpreadImpl = 0x032A;
constexpr ImplementationID kMasterPageImpl = 0x032B;
constexpr ImplementationID kDocumentLayerImpl = 0x032C;
constexpr ImplementationID kSpreadLayerImpl = 0x032D;
constexpr ImplementationID kGraphicFrameDataImpl = 0x032E;
constexpr ImplementationID kTextFrameColumnImpl = 0x032F;
constexpr ImplementationID kTextModelImpl = 0x0330;
constexpr ImplementationID kLinkDataImpl = 0x0331;
constexpr ImplementationID kCommandProcessorImpl = 0x0333;
constexpr ImplementationID kDocumentListImpl = 0x0334;
constexpr ImplementationID kDialogMgrImpl = 0x0335;
constexpr ImplementationID kDialogImpl = 0x0336;
constexpr ImplementationID kMenuManagerImpl = 0x0337;
constexpr ImplementationID kSignalMgrImpl = 0x0338;
constexpr ImplementationID kDocumentSignalDataImpl = 0x0339;
constexpr ImplementationID kCommandSequenceImpl = 0x033A;
constexpr ImplementationID kDocFileHandlerImpl = 0x033B;
constexpr ImplementationID kNewFrameCmdImpl = 0x0340;
constexpr ImplementationID kDeleteCmdImpl = 0x0341;
constexpr ImplementationID kGroupCmdImpl = 0x0342;
constexpr ImplementationID kReplaceTextCmdImpl = 0x0343;
constexpr ImplementationID kSetLinkPathCmdImpl = 0x0344;
constexpr ImplementationID kNewPageCmdImpl = 0x0345;
constexpr ImplementationID kSetBoundsCmdImpl = 0x0346;
constexpr ImplementationID kScriptArgsImpl = 0x0350;
constexpr ImplementationID kPageItemAdornmentListImpl = 0x0351;
constexpr ImplementationID kClassIDDataImpl = 0x0352;
constexpr ImplementationID kTextAdornmentListImpl = 0x0353;
constexpr ImplementationID kTableModelImpl = 0x0354;
constexpr ImplementationID kTableCellImpl = 0x0355;
constexpr ImplementationID kTableAttributesImpl = 0x0356;
constexpr ImplementationID kTableAttrOverridesImpl = 0x0357;
constexpr ImplementationID kApplyTextAttrCmdImpl = 0x0358;
constexpr ImplementationID kNewTableCmdImpl = 0x0359;
constexpr ImplementationID kApplyTableAttrCmdImpl = 0x035A;
constexpr ImplementationID kAddPageItemAdornmentCmdImpl = 0x035B;
constexpr ImplementationID kRemovePageItemAdornmentCmdImpl = 0x035C;

// --- Placed graphics, transformations, links, clipping and fitting ---------
// Classes of placed content (children of graphic frames, beside kPlacedGraphicItemBoss).
constexpr ClassID kImageItemBoss = 0x1702;          // PNG, JPEG, TIFF (5890)
constexpr ClassID kPlacedPDFItemBoss = 0x2501;      // one page of a PDF file (9473)
constexpr ClassID kEPSItemBoss = 0x6604;
constexpr ClassID kClipPathGeneratorBoss = 0x6610;  // made with CreateObject: IClipPathGenerator
// Commands.
constexpr ClassID kImportFileCmdBoss = 0x0580;          // data IID_IIMPORTFILECMDDATA; result IID_IBOOLDATA
constexpr ClassID kPlaceIntoFrameCmdBoss = 0x0581;      // data IID_IPLACEINTOFRAMECMDDATA
constexpr ClassID kSetTransformCmdBoss = 0x0582;        // data IID_ISETTRANSFORMCMDDATA
constexpr ClassID kSetLockPositionCmdBoss = 0x2C21;     // data IID_IBOOLDATA
constexpr ClassID kSetClipValuesCmdBoss = 0x0584;       // data IID_ICLIPSETTINGSCMDDATA
constexpr ClassID kSetPathGeometryCmdBoss = 0x0585;     // data IID_IPATHGEOMETRY (the new paths); on a frame its outline, content staying
constexpr ClassID kPrepareClippingCmdBoss = 0x0586;
constexpr ClassID kRelinkCmdBoss = 0x0587;              // data IID_IRELINKCMDDATA
constexpr ClassID kUpdateLinkCmdBoss = 0x0588;
constexpr ClassID kFitContentToFrameCmdBoss = 0x0589;
constexpr ClassID kFitFrameToContentCmdBoss = 0x058A;
constexpr ClassID kFitContentPropCmdBoss = 0x058B;
constexpr ClassID kFillFramePropCmdBoss = 0x058C;
constexpr ClassID kCenterContentInFrameCmdBoss = 11308;
constexpr ClassID kPositionContentCmdBoss = 11309;      // data IID_IPOSITIONCONTENTCMDDATA
constexpr ClassID kLoadPlaceGunCmdBoss = 0x7305;        // the import's change to the place gun
constexpr ClassID kClearPlaceGunCmdBoss = 0x7306;       // data IID_IUIDDATA: the document
constexpr ClassID kUnloadPlaceGunCmdBoss = 0x7309;      // the place-into-frame command's change to the place gun
// Interfaces.
constexpr PMIID IID_IPLACEGUN = 0x7302;               // on documents; also the place-gun protocol
constexpr PMIID IID_ITRANSFORM = 0x0290;              // on page items, pages and spreads
constexpr PMIID IID_ITRANSFORMUTILS = 0x0291;         // on the utilities
constexpr PMIID IID_ISETTRANSFORMCMDDATA = 0x0292;
constexpr PMIID IID_IIMAGEITEM = 0x0293;              // on images
constexpr PMIID IID_IIMAGEATTRIBUTES = 0x0294;        // on images
constexpr PMIID IID_IPLACEDVECTORITEM = 0x0295;       // on PDF pages and EPS graphics
constexpr PMIID IID_IPDFATTRIBUTES = 0x0296;          // on PDF pages
constexpr PMIID IID_ILINK = 0x0297;                   // on placed graphics
constexpr PMIID IID_ILINKRESOURCE = 0x0298;           // on placed graphics
constexpr PMIID IID_ILINKMANAGER = 0x0299;            // on documents
constexpr PMIID IID_ILINKUTILS = 0x029A;              // on the utilities
constexpr PMIID IID_IIMPORTFILECMDDATA = 0x029B;
constexpr PMIID IID_IBOOLDATA = 4099;                 // the host's value data: a boolean (command data, results)
constexpr PMIID IID_IIMPORTSETTINGS = 0x029D;         // on placed graphics and stories
constexpr PMIID IID_IPLACEINTOFRAMECMDDATA = 0x029E;
constexpr PMIID IID_ICLIPSETTINGS = 0x029F;           // on images, PDF pages and EPS graphics
constexpr PMIID IID_ICLIPSETTINGSCMDDATA = 0x02A0;
constexpr PMIID IID_IPATHGEOMETRY = 0x02A1;           // on page items: outline or clipping path
constexpr PMIID IID_ICLIPPATHGENERATOR = 0x02A2;
constexpr PMIID IID_ICLIPPINGUTILS = 0x02A3;          // on the utilities
constexpr PMIID IID_IFRAMECONTENTUTILS = 0x02A4;      // on the utilities
constexpr PMIID IID_IPOSITIONCONTENTCMDDATA = 0x02A5;
constexpr PMIID IID_IPDFPLACEPREFS = 0x02A6;          // on the session workspace
constexpr PMIID IID_ILOCKPOSITION = 0x2C19;           // on page items
constexpr PMIID IID_ISCRAPITEM = 0x02A8;              // on page items
constexpr PMIID IID_IPAGEITEMTYPEUTILS = 0x2C38;      // on the utilities
constexpr PMIID IID_IRELINKCMDDATA = 0x02AA;
constexpr PMIID IID_IPLACEDCONTENT = 0x02AB;          // host-internal: what a placed graphic's file said
constexpr PMIID IID_ISELECTIONUTILS = 0x02AC;         // on the utilities
constexpr PMIID IID_ISELECTIONMANAGER = 290;         // on the abstract selection of the active context
// Implementations.
constexpr ImplementationID kTransformImpl = 0x0380;
constexpr ImplementationID kSpreadTransformImpl = 0x0382;
constexpr ImplementationID kTransformUtilsImpl = 0x0383;
constexpr ImplementationID kImageItemImpl = 0x0384;
constexpr ImplementationID kImageAttributesImpl = 0x0385;
constexpr ImplementationID kPlacedVectorItemImpl = 0x0386;
constexpr ImplementationID kPDFAttributesImpl = 0x0387;
constexpr ImplementationID kLinkImpl = 0x0388;
constexpr ImplementationID kLinkResourceImpl = 0x0389;
constexpr ImplementationID kLinkManagerImpl = 0x038A;
constexpr ImplementationID kLinkUtilsImpl = 0x038B;
constexpr ImplementationID kPlacedContentImpl = 0x038C;   // what the file said: kind, size, page, box
constexpr ImplementationID kBoolDataImpl = 0x038D;
constexpr ImplementationID kImportSettingsImpl = 0x038E;
constexpr ImplementationID kClipSettingsImpl = 0x038F;
constexpr ImplementationID kPathGeometryImpl = 0x0390;
constexpr ImplementationID kFramePathGeometryImpl = 0x0391;
constexpr ImplementationID kClipPathGeneratorImpl = 0x0392;
constexpr ImplementationID kClippingUtilsImpl = 0x0393;
constexpr ImplementationID kFrameContentUtilsImpl = 0x0394;
constexpr ImplementationID kPDFPlacePrefsImpl = 0x0395;
constexpr ImplementationID kLockPositionImpl = 0x0396;
constexpr ImplementationID kScrapItemImpl = 0x0397;
constexpr ImplementationID kPageItemTypeUtilsImpl = 0x0398;
constexpr ImplementationID kPlaceGunImpl = 0x0399;
constexpr ImplementationID kSelectionUtilsImpl = 0x039A;
constexpr ImplementationID kImportFileCmdImpl = 0x03A0;
constexpr ImplementationID kImportFileCmdDataImpl = 0x03A1;
constexpr ImplementationID kPlaceIntoFrameCmdImpl = 0x03A2;
constexpr ImplementationID kPlaceIntoFrameCmdDataImpl = 0x03A3;
constexpr ImplementationID kSetTransformCmdImpl = 0x03A4;
constexpr ImplementationID kSetTransformCmdDataImpl = 0x03A5;
constexpr ImplementationID kSetLockPositionCmdImpl = 0x03A6;
constexpr ImplementationID kSetClipValuesCmdImpl = 0x03A7;
constexpr ImplementationID kClipSettingsCmdDataImpl = 0x03A8;
constexpr ImplementationID kSetPathGeometryCmdImpl = 0x03A9;
constexpr ImplementationID kPrepareClippingCmdImpl = 0x03AA;
constexpr ImplementationID kRelinkCmdImpl = 0x03AB;
constexpr ImplementationID kRelinkCmdDataImpl = 0x03AC;
constexpr ImplementationID kUpdateLinkCmdImpl = 0x03AD;
constexpr ImplementationID kFitContentToFrameCmdImpl = 0x03AE;
constexpr ImplementationID kFitFrameToContentCmdImpl = 0x03AF;
constexpr ImplementationID kFitContentPropCmdImpl = 0x03B0;
constexpr ImplementationID kFillFramePropCmdImpl = 0x03B1;
constexpr ImplementationID kCenterContentInFrameCmdImpl = 0x03B2;
constexpr ImplementationID kPositionContentCmdImpl = 0x03B3;
constexpr ImplementationID kPositionContentCmdDataImpl = 0x03B4;
constexpr ImplementationID kClearPlaceGunCmdImpl = 0x03B5;

// Services.
constexpr ServiceID kStartupShutdownService = 0x0401;
constexpr ServiceID kDocResponderService = 0x0402;          // a responder to every document signal
constexpr ServiceID kErrorStringService = 0x0403;
constexpr ServiceID kScriptProviderService = 0x0404;

// Document signals: the services of document responders, in the host's order.
constexpr ServiceID kBeforeNewDocSignalResponderService = 3594;
constexpr ServiceID kDuringNewDocSignalResponderService = 3595;
constexpr ServiceID kAfterNewDocSignalResponderService = 3596;
constexpr ServiceID kBeforeOpenDocSignalResponderService = 3597;
constexpr ServiceID kDuringOpenDocSignalResponderService = 3598;
constexpr ServiceID kAfterOpenDocSignalResponderService = 3599;
constexpr ServiceID kBeforeSaveDocSignalResponderService = 3600;
constexpr ServiceID kAfterSaveDocSignalResponderService = 3601;
constexpr ServiceID kBeforeSaveAsDocSignalResponderService = 3602;
constexpr ServiceID kAfterSaveAsDocSignalResponderService = 3603;
constexpr ServiceID kBeforeSaveACopyDocSignalResponderService = 3604;
constexpr ServiceID kAfterSaveACopyDocSignalResponderService = 3605;
constexpr ServiceID kBeforeRevertDocSignalResponderService = 3606;
constexpr ServiceID kDuringRevertDocSignalResponderService = 3607;
constexpr ServiceID kAfterRevertDocSignalResponderService = 3608;
constexpr ServiceID kBeforeCloseDocSignalResponderService = 3609;
constexpr ServiceID kAfterCloseDocSignalResponderService = 3610;

// --- Text composition, threads, master spreads, layers, page-item editing ---
// Classes: the host's text attributes, at the numbers plug-ins hard-code;
// each answers one value interface (ITextAttributes.h). Any of them may be
// applied on the character or the paragraph strand.
constexpr ClassID kTextAttrColorBoss = 0x1B01;        // ITextAttrUID: the fill colour, a swatch of the document
constexpr ClassID kTextAttrFontStyleBoss = 0x1B02;    // ITextAttrString: "Regular", "Bold", "Italic", "Bold Italic"
constexpr ClassID kTextAttrPointSizeBoss = 0x1B03;    // points
constexpr ClassID kTextAttrXScaleBoss = 0x1B06;       // horizontal scale, 1.0 = 100 %
constexpr ClassID kTextAttrTrackingBoss = 0x1B0B;     // thousandths of an em
constexpr ClassID kTextAttrBaselineShiftBoss = 0x1B10; // points, upwards
constexpr ClassID kTextAttrKerningBoss = 0x1B13;      // thousandths of an em after the character
constexpr ClassID kTextAttrLeadingBoss = 0x1B1B;      // points; below 0 (or none): auto, 1.2 x the size
constexpr ClassID kTextAttrParagraphRealBoss = 0x1B1F; // IID_ITEXTATTRPARAGRAPHREAL: a paragraph's real, kept only
constexpr ClassID kTextAttrSpaceBeforeBoss = 0x1B26;  // points, read at a paragraph's first character
constexpr ClassID kTextAttrSpaceAfterBoss = 0x1B27;   // points, read at a paragraph's last character
constexpr ClassID kTextAttrUnderlineBoss = 0x1B2A;    // ITextAttrBoolean
constexpr ClassID kTextAttrFontFamilyBoss = 0x1B2B;   // ITextAttrUID: a font family of the document (IDocFontMgr)
constexpr ClassID kTextAttrStrikethroughBoss = 0x1B2C; // ITextAttrBoolean
constexpr ClassID kTextAttrCapitalModeBoss = 0x1B2D;  // ITextAttrInt (IID_ITEXTATTRCAPITALMODE)
constexpr ClassID kTextAttrPositionModeBoss = 0x1B3C; // ITextAttrInt (IID_ITEXTATTRPOSITIONMODE)
constexpr ClassID kTextAttrAlignmentBoss = 0x1B7E;    // ITextAttrInt (IID_ITEXTATTRALIGN), read per paragraph
// Commands.
constexpr ClassID kRecomposeThruTextIndexCmdBoss = 0x05C0;  // data IID_IINTDATA: the text index; list: the story
constexpr ClassID kTextLinkCmdBoss = 0x05C1;                // list {source column, target column}: threads target after source
constexpr ClassID kMergeStoriesCmdBoss = 0x05C2;            // list {target story, source story}: target's text to source's end
constexpr ClassID kDuplicateCmdBoss = 0x05C3;               // data IID_IDUPLICATECMDDATA; list: the items, then the copies
constexpr ClassID kUngroupCmdBoss = 1028;                   // list: groups, then their former members
constexpr ClassID kApplyMasterSpreadCmdBoss = 0x05C5;       // data IID_IAPPLYMASTERCMDDATA; list: pages
constexpr ClassID kOverrideMasterPageItemsCmdBoss = 0x05C6; // data IID_IAPPLYMASTERCMDDATA; list: pages, then the copies
constexpr ClassID kNewLayerCmdBoss = 772;                   // data IID_INEWLAYERCMDDATA; list: the new layer
constexpr ClassID kShowLayerCmdBoss = 0x05C8;               // data IID_IBOOLDATA; list: document layers
constexpr ClassID kLockLayerCmdBoss = 0x05C9;               // data IID_IBOOLDATA; list: document layers
constexpr ClassID kPrintLayerCmdBoss = 0x05CA;              // data IID_IBOOLDATA; list: document layers
constexpr ClassID kSetTextFrameOptionsCmdBoss = 0x05CB;     // data IID_ITEXTFRAMEOPTIONS; list: column items
// Data IID_IINTDATA (ITextFrameOptions: top, centre, bottom); list: column items.
constexpr ClassID kSetFrameVerticalJustificationCmdBoss = 0x05CD;
constexpr ClassID kNewMasterSpreadCmdBoss = 0x05CC;         // data IID_INEWMASTERCMDDATA; list: the new master spread
constexpr ClassID kBringToFrontCmdBoss = 0x2C74;            // list: page items, to the top of their parents
constexpr ClassID kSendToBackCmdBoss = 0x2C77;              // list: page items, to the bottom of their parents
// Interfaces.
constexpr PMIID IID_ITEXTFRAMEOPTIONS = 0x02C0;     // on column items: columns, gutter, insets
constexpr PMIID IID_IFRAMELIST = 0x02C1;            // on stories: their columns in thread order
constexpr PMIID IID_ICOMPOSESCANNER = 0x02C2;       // on stories: composed lines
constexpr PMIID IID_ITEXTUTILS = 0x02C3;            // on the utilities
constexpr PMIID IID_ITEXTATTRREALNUMBER = 0x1B06;   // on real-valued text attributes
constexpr PMIID IID_ITEXTATTRPARAGRAPHREAL = 0x1B0B; // ITextAttrRealNumber on kTextAttrParagraphRealBoss
constexpr PMIID IID_ITEXTATTRSTRING = 0x02C5;       // on the font style attribute
constexpr PMIID IID_IINTDATA = 0x02C6;              // an int32 (command data)
constexpr PMIID IID_IDUPLICATECMDDATA = 0x02C7;
constexpr PMIID IID_IPAGEITEMUTILS = 0x02C8;        // on the utilities: duplicate and ungroup commands
constexpr PMIID IID_IMASTERSPREADUTILS = 0x02C9;    // on the utilities
constexpr PMIID IID_IAPPLYMASTERCMDDATA = 1331;
constexpr PMIID IID_ILAYERUTILS = 0x02CB;           // on the utilities
constexpr PMIID IID_INEWLAYERCMDDATA = 0x02CC;
constexpr PMIID IID_IDOCUMENTUTILS = 0x02CD;        // on the utilities
constexpr PMIID IID_IOPENDOCUMENTUTILS = 0x16309;   // on the utilities: opening a file as a document
constexpr PMIID IID_IDOCUMENTRECOMPOSE = 0x02CE;    // on documents
constexpr PMIID IID_IMASTERITEM = 0x02CF;           // on page items: the master item it overrides
constexpr PMIID IID_INEWMASTERCMDDATA = 0x02D0;
// Implementations.
constexpr ImplementationID kTextFrameOptionsImpl = 0x03C0;
constexpr ImplementationID kFrameListImpl = 0x03C1;
constexpr ImplementationID kComposeScannerImpl = 0x03C2;
constexpr ImplementationID kTextUtilsImpl = 0x03C3;
constexpr ImplementationID kTextAttrRealNumberImpl = 0x03C4;
constexpr ImplementationID kTextAttrStringImpl = 0x03C5;
constexpr ImplementationID kIntDataImpl = 0x03C6;
constexpr ImplementationID kRecomposeThruTextIndexCmdImpl = 0x03C7;
constexpr ImplementationID kTextLinkCmdImpl = 0x03C8;
constexpr ImplementationID kMergeStoriesCmdImpl = 0x03C9;
constexpr ImplementationID kDuplicateCmdImpl = 0x03CA;
constexpr ImplementationID kDuplicateCmdDataImpl = 0x03CB;
constexpr ImplementationID kUngroupCmdImpl = 0x03CC;
constexpr ImplementationID kPageItemUtilsImpl = 0x03CD;
constexpr ImplementationID kMasterSpreadUtilsImpl = 0x03CE;
constexpr ImplementationID kApplyMasterCmdDataImpl = 0x03CF;
constexpr ImplementationID kApplyMasterSpreadCmdImpl = 0x03D0;
constexpr ImplementationID kOverrideMasterPageItemsCmdImpl = 0x03D1;
constexpr ImplementationID kLayerUtilsImpl = 0x03D2;
constexpr ImplementationID kNewLayerCmdDataImpl = 0x03D3;
constexpr ImplementationID kNewLayerCmdImpl = 0x03D4;
constexpr ImplementationID kLayerStateCmdImpl = 0x03D5;
constexpr ImplementationID kDocumentUtilsImpl = 0x03D6;
constexpr ImplementationID kOpenDocumentUtilsImpl = 0x04E0;
constexpr ImplementationID kDocumentRecomposeImpl = 0x03D7;
constexpr ImplementationID kMasterItemImpl = 0x03D8;
constexpr ImplementationID kSetTextFrameOptionsCmdImpl = 0x03D9;
constexpr ImplementationID kNewMasterCmdDataImpl = 0x03DA;
constexpr ImplementationID kNewMasterSpreadCmdImpl = 0x03DB;
constexpr ImplementationID kBringToFrontCmdImpl = 0x04F4;
constexpr ImplementationID kSendToBackCmdImpl = 0x04F5;
constexpr ImplementationID kSetFrameVerticalJustificationCmdImpl = 0x04F6;
// Fonts (IFontMgr.h).
constexpr ClassID kPMFontBoss = 0x0188;              // a font the application's font manager answers
constexpr PMIID IID_IFONTMGR = 0x02D1;               // on the application
constexpr PMIID IID_IPLACEDFONTLIST = 0x2502;        // on placed graphics: the fonts their file uses
constexpr PMIID IID_IPMFONT = 0x02D2;                // on fonts
constexpr PMIID IID_IDOCFONTMGR = 0x02D3;            // on documents: the font families the document uses
constexpr ImplementationID kFontMgrImpl = 0x03DC;
constexpr ImplementationID kPMFontImpl = 0x03DD;
constexpr ImplementationID kDocFontMgrImpl = 0x03DE;

// --- Text model services: strands, styles, swatches, owned items, paths -----
// Classes.
constexpr ClassID kPagesLayerBoss = 0x0117;          // the document layer at index 0 of the layer list
constexpr ClassID kOwnedItemStrandBoss = 520;        // strands of a story (ITextModel::QueryStrand)
constexpr ClassID kComposedLineStrandBoss = 552;
constexpr ClassID kCharAttrStrandBoss = 565;
constexpr ClassID kParaAttrStrandBoss = 566;
constexpr ClassID kInlineBoss = 0x0190;              // holder of an inline or anchored item: its first child
constexpr ClassID kTOPFrameBoss = 0x0191;            // the text-on-path frame of a spline: its story's column
constexpr ClassID kParaStyleBoss = 0x0192;
constexpr ClassID kCharStyleBoss = 0x0193;
constexpr ClassID kSwatchBoss = 0x0194;
constexpr ClassID kFontFamilyBoss = 0x0195;          // a font family a document uses (IDocFontMgr)
// Commands.
constexpr ClassID kDeleteStoryCmdBoss = 582;         // list: stories, deleted with what they anchor
constexpr ClassID kNewStoryCmdBoss = 0x05D0;         // a story shown in no frame (a scratch story)
constexpr ClassID kMoveStoryTextCmdBoss = 0x05D1;    // moves text with its attributes between stories
constexpr ClassID kApplyStyleCmdBoss = 0x05D2;       // applies a style over a range
constexpr ClassID kNewStyleCmdBoss = 0x05D3;         // a paragraph or character style
constexpr ClassID kNewSwatchCmdBoss = 0x05D4;
constexpr ClassID kNewOwnedFrameCmdBoss = 0x05D5;    // an inline or anchored frame at a text position
constexpr ClassID kNewTextOnPathCmdBoss = 0x05D6;    // text on the path of a spline
constexpr ClassID kChangeCaseCmdBoss = 0x05D8;       // changes the case of a range in place
// Interfaces.
constexpr PMIID IID_IATTRIBUTESTRAND = 522;          // of the character and paragraph strands
constexpr PMIID IID_IOWNEDITEMSTRAND = 533;
constexpr PMIID IID_ISTYLEINFO = 536;                // on styles: name, based-on style, attributes
constexpr PMIID IID_ICOMPOSEDLINESTRAND = 583;
constexpr PMIID IID_ISTORYMOVEUTILS = 650;           // on the utilities
constexpr PMIID IID_ITEXTATTRIBUTEUTILS = 653;       // on the utilities: gather, apply, clear
constexpr PMIID IID_ITEXTMODELCMDS = 766;            // on stories: the commands that change them
constexpr PMIID IID_ITEXTATTRALIGN = 0x1B09;         // on the alignment attribute
constexpr PMIID IID_ITEXTATTRPOSITIONMODE = 0x1B0F;  // on the position attribute
constexpr PMIID IID_ITEXTATTRBOOLEAN = 0x1B10;       // on underline and strikethrough
constexpr PMIID IID_ISWATCHUTILS = 0x16108;          // on the utilities
constexpr PMIID IID_ITEXTATTRUID = 0x02D4;           // on the colour and font family attributes
constexpr PMIID IID_ITEXTATTRCAPITALMODE = 0x02D5;   // on the capitals attribute
constexpr PMIID IID_IPARASTYLEGROUPMANAGER = 0x02D6; // on the document workspace
constexpr PMIID IID_ICHARSTYLEGROUPMANAGER = 0x02D7; // on the document workspace
constexpr PMIID IID_ISWATCHLIST = 0x02D9;            // on the document workspace
constexpr PMIID IID_ISWATCH = 0x02DA;                // on swatches
constexpr PMIID IID_ISTORYLIST = 0x02DB;             // on documents
constexpr PMIID IID_IPATHTEXTDATA = 0x02DC;          // on splines and text-on-path frames
constexpr PMIID IID_IFONTFAMILY = 0x02DD;            // on font families
constexpr PMIID IID_INEWSTYLECMDDATA = 0x02DE;
constexpr PMIID IID_INEWSWATCHCMDDATA = 0x02DF;
// Implementations.
constexpr ImplementationID kTextAttrUIDImpl = 0x03E0;
constexpr ImplementationID kTextAttrBooleanImpl = 0x03E1;
constexpr ImplementationID kTextAttrIntImpl = 0x03E2;
constexpr ImplementationID kAttributeStrandImpl = 0x03E3;
constexpr ImplementationID kOwnedItemStrandImpl = 0x03E4;
constexpr ImplementationID kComposedLineStrandImpl = 0x03E5;
constexpr ImplementationID kTextModelCmdsImpl = 0x03E6;
constexpr ImplementationID kTextAttributeUtilsImpl = 0x03E7;
constexpr ImplementationID kStoryMoveUtilsImpl = 0x03E8;
constexpr ImplementationID kStyleInfoImpl = 0x03E9;
constexpr ImplementationID kStyleGroupManagerImpl = 0x03EA;
constexpr ImplementationID kSwatchListImpl = 0x03EB;
constexpr ImplementationID kSwatchImpl = 0x03EC;
constexpr ImplementationID kSwatchUtilsImpl = 0x03ED;
constexpr ImplementationID kStoryListImpl = 0x03EE;
constexpr ImplementationID kOwnedItemHolderImpl = 0x03EF;
constexpr ImplementationID kPathTextDataImpl = 0x03F0;
constexpr ImplementationID kFontFamilyImpl = 0x03F1;
constexpr ImplementationID kDeleteStoryCmdImpl = 0x03F2;
constexpr ImplementationID kNewStoryCmdImpl = 0x03F3;
constexpr ImplementationID kMoveStoryTextCmdImpl = 0x03F4;
constexpr ImplementationID kApplyStyleCmdImpl = 0x03F5;
constexpr ImplementationID kNewStyleCmdImpl = 0x03F6;
constexpr ImplementationID kNewStyleCmdDataImpl = 0x03F7;
constexpr ImplementationID kNewSwatchCmdImpl = 0x03F8;
constexpr ImplementationID kNewSwatchCmdDataImpl = 0x03F9;
constexpr ImplementationID kNewOwnedFrameCmdImpl = 0x03FA;
constexpr ImplementationID kNewTextOnPathCmdImpl = 0x03FB;
constexpr ImplementationID kCharStyleGroupManagerImpl = 0x03FC;
constexpr ImplementationID kChangeCaseCmdImpl = 0x03FD;

// --- Text import: import providers, import and text-editing settings --------
constexpr ServiceID kImportProviderService = 0x7301;    // IImportProvider, numbered in registration order
constexpr ClassID kTaggedTextImportProviderBoss = 0x0198;   // format "Tagged Text"
constexpr ClassID kTextImportProviderBoss = 0x0199;         // format "Text Import Filter"
constexpr ClassID kSetTextEditPrefsCmdBoss = 573;           // data IID_IINTDATA; list: a document
constexpr PMIID IID_IK2SERVICEREGISTRY = 288;               // on the session (IK2ServiceRegistry.h)
constexpr PMIID IID_IIMPORTPROVIDER = 0x02E4;               // on import providers
constexpr PMIID IID_ITEXTEDITPREFS = 580;                   // on the document workspace
constexpr PMIID IID_ITEXTIMPORTPREFS = 35338;               // on the session workspace
constexpr ImplementationID kServiceRegistryImpl = 0x0410;
constexpr ImplementationID kTaggedTextImportProviderImpl = 0x0411;
constexpr ImplementationID kTextImportProviderImpl = 0x0412;
constexpr ImplementationID kImportProviderServiceImpl = 0x0413;
constexpr ImplementationID kTextEditPrefsImpl = 0x0414;
constexpr ImplementationID kTextImportPrefsImpl = 0x0415;
constexpr ImplementationID kSetTextEditPrefsCmdImpl = 0x0416;
// --- Frame kinds, anchored objects, composition state, file choosers -------
// Classes.
constexpr ClassID kOpenFileDialogBoss = 0x0172;           // a file chooser (CreateObject: IID_IOPENFILEDIALOG)
// Commands.
constexpr ClassID kConvertToTextFrameCmdBoss = 0x2C37;    // list: frames; each becomes an empty text frame
constexpr ClassID kPlaceInlineCmdBoss = 0x020A;           // data IID_IPLACEINLINECMDDATA; list afterwards {holder, item}
constexpr ClassID kSetAnchoredObjectDataCmdBoss = 0x05D7; // data IID_IANCHOREDOBJECTDATA; list: anchored items
// Interfaces.
constexpr PMIID IID_IFRAMETYPE = 0x16201;                 // on spline items: the frame's kind and content
constexpr PMIID IID_IANCHOREDOBJECTUTILS = 0x028B;        // on the utilities
constexpr PMIID IID_IANCHOREDOBJECTDATA = 0x02E0;         // on owned-item holders: the anchor settings
constexpr PMIID IID_IPLACEINLINECMDDATA = 0x02E1;
constexpr PMIID IID_ITEXTFRAMECOMPOSESTATE = 0x02E2;      // on column items: whether the text needs composing
constexpr PMIID IID_IOPENFILEDIALOG = 0x02E3;             // on file choosers
// Implementations.
constexpr ImplementationID kFrameTypeImpl = 0x0400;
constexpr ImplementationID kConvertToTextFrameCmdImpl = 0x0401;
constexpr ImplementationID kAnchoredObjectUtilsImpl = 0x0402;
constexpr ImplementationID kAnchoredObjectDataImpl = 0x0403;
constexpr ImplementationID kAnchoredObjectCmdDataImpl = 0x0404;
constexpr ImplementationID kPlaceInlineCmdImpl = 0x0405;
constexpr ImplementationID kPlaceInlineCmdDataImpl = 0x0406;
constexpr ImplementationID kSetAnchoredObjectDataCmdImpl = 0x0407;
constexpr ImplementationID kTextFrameComposeStateImpl = 0x0408;
constexpr ImplementationID kOpenFileDialogImpl = 0x0409;

// --- Document building: spreads, sections, page deletion, item lists, fonts --
// Commands.
constexpr ClassID kDeletePageCmdBoss = 1289;          // data IID_IBOOLDATA (4099); list: pages (IPageCmds.h)
constexpr ClassID kPrepareDocumentCmdBoss = 1319;     // data IID_IPREPAREDOCUMENTCMDDATA; composes it for building
constexpr ClassID kDuplicateSpreadCmdBoss = 0x05E0;   // list: one spread; afterwards the copy, at the end
constexpr ClassID kSpreadSignalMgrBoss = 0x01A0;      // what spread-duplication responders are handed
constexpr ServiceID kDuplicateSpreadSignalResponderService = 0x0410;   // spreads were duplicated
constexpr PMIID IID_IDUPLICATESPREADSIGNALDATA = 0x0300;  // the signal manager's source spreads and copies
constexpr ImplementationID kDuplicateSpreadSignalDataImpl = 0x0570;
constexpr ClassID kSectionCmdBoss = 19458;            // data IID_ISECTIONCMDDATA (ISectionList.h)
// Interfaces.
constexpr PMIID IID_IDOCUMENTUPDATE = 595;            // on documents: brings the document up to date
constexpr PMIID IID_IOWNERPAGEUTILS = 2098;           // on the utilities: the page that owns an item
constexpr PMIID IID_ITOUCHEDPAGEUTILS = 5139;         // on the utilities: the pages an item touches
constexpr PMIID IID_ISECTIONLIST = 19458;             // on documents: page numbering sections
constexpr PMIID IID_ISECTIONCMDDATA = 19459;
constexpr PMIID IID_IUSEDFONTLIST = 44804;            // on documents: the fonts its text uses
constexpr PMIID IID_IPREPAREDOCUMENTCMDDATA = 1339;   // on kPrepareDocumentCmdBoss (IPageCommands.h)
constexpr PMIID IID_IPAGEITEMLISTUTILS = 67607;       // on the utilities: a document's page items
// Implementations.
constexpr ImplementationID kDeletePageCmdImpl = 0x0420;
constexpr ImplementationID kPrepareDocumentCmdImpl = 0x0421;
constexpr ImplementationID kDuplicateSpreadCmdImpl = 0x0422;
constexpr ImplementationID kSectionCmdImpl = 0x0423;
constexpr ImplementationID kSectionCmdDataImpl = 0x0424;
constexpr ImplementationID kSectionListImpl = 0x0425;
constexpr ImplementationID kDocumentUpdateImpl = 0x0426;
constexpr ImplementationID kOwnerPageUtilsImpl = 0x0427;
constexpr ImplementationID kTouchedPageUtilsImpl = 0x0428;
constexpr ImplementationID kPageItemListUtilsImpl = 0x0429;
constexpr ImplementationID kUsedFontListImpl = 0x042A;
constexpr ImplementationID kSectionDataImpl = 0x042B;
constexpr ImplementationID kPrepareDocumentCmdDataImpl = 0x0590;
// One section of a document (its objects are found by class: documents
// without sections keep their file as it was).
constexpr ClassID kSectionBoss = 0x0118;
constexpr PMIID IID_ISECTIONDATA = 0x02AF;            // host-internal: a section's first page and settings

// --- Script runners, error strings, the interface language -----------------
// Interfaces.
constexpr PMIID IID_ISCRIPTUTILS = 0x7715;            // on the utilities: the script runner of a file
constexpr PMIID IID_ISCRIPTRUNNER = 0x02B0;           // on script runners
constexpr PMIID IID_IERRORSTRINGSERVICE = 0x02B1;     // on error-string service providers
constexpr PMIID IID_IINTERFACELANGUAGE = 0x2D0D;      // on the session workspace: the interface language
constexpr PMIID IID_ILANGUAGENAMES = 0x2599;          // on the session: a language's name
// Classes.
constexpr ClassID kJavaScriptRunnerBoss = 0x0119;     // runs .jsx files
// Implementations.
constexpr ImplementationID kScriptUtilsImpl = 0x042C;
constexpr ImplementationID kJavaScriptRunnerImpl = 0x042D;
constexpr ImplementationID kInterfaceLanguageImpl = 0x042E;
constexpr ImplementationID kLanguageNamesImpl = 0x042F;

// --- Export and print: PDF, EPS, PostScript files and printers --------------
// Classes.
constexpr ClassID kPDFExportSessionBoss = 0x0180;     // what export set-up providers are handed (IPDFExportSetupProvider.h)
constexpr ClassID kPrintDataBoss = 0x0181;            // a print's settings, handed to print set-up providers
constexpr ClassID kPrintContextBoss = 0x0182;         // a print's document and page list (IPrintSetupProvider.h)
constexpr ClassID kDrawEventDispatcherBoss = 0x0183;  // where draw-event handlers register
constexpr ClassID kPrintOptionsBoss = 2598;           // print settings a plug-in keeps for its later prints
// Commands.
constexpr ClassID kPDFExportCmdBoss = 9477;           // IPDFExportCmdData.h
constexpr ClassID kEPSExportCmdBoss = 2575;           // data IID_IEPSEXPORTCMDDATA, option IID_IEPSEXPORTOPTION
constexpr ClassID kPrintCmdBoss = 2623;               // data IID_IPRINTCMDDATA
constexpr ClassID kSetPrintSessionValueCmdBoss = 2673; // data IID_IPRINTSESSIONVALUE: the workspace's value
// Interfaces.
constexpr PMIID IID_IPDFEXPORTPREFS = 9479;           // on the session workspace and on the PDF export command
constexpr PMIID IID_IPDFEXPORTSETTINGSSET = 9488;     // the same interface: the settings set beside them
constexpr PMIID IID_IPDFEXPORTSILENT = 9692;          // IBoolData on the PDF export command
constexpr PMIID IID_ISYSFILEDATA = 3587;              // an output file (command data)
constexpr PMIID IID_IEXPORTUIOPTION = 3616;           // IIntData on the PDF export command
constexpr PMIID IID_IOUTPUTPAGES = 90904;             // on export and print commands: the pages, in order
constexpr PMIID IID_IEPSEXPORTCMDDATA = 2568;
constexpr PMIID IID_IEPSEXPORTOPTION = 2578;          // IIntData on the EPS export command
constexpr PMIID IID_IPRINTCMDDATA = 2561;
constexpr PMIID IID_IPRINTSESSIONVALUE = 2620;        // IIntData on the session workspace and on kSetPrintSessionValueCmdBoss
constexpr PMIID IID_IEXPORTWARNINGS = 381;            // IBoolData on the session: whether exports may warn
constexpr PMIID IID_IPDFEXPORTSETUPPROVIDER = 0x02E6;
constexpr PMIID IID_IPDFDOCUMENTPARTS = 9687;         // on the export session
constexpr PMIID IID_IPDFMETADATADICTS = 9688;         // on the export session
constexpr PMIID IID_IPDFFORMXOBJECTSETUPPROVIDER = 0x02E7;
constexpr PMIID IID_IPRINTSETUPPROVIDER = 0x02E8;
constexpr PMIID IID_IPRINTDATAHELPERSTRATEGY = 0x02E9;
constexpr PMIID IID_IDRWEVTHANDLER = 0x02EA;
constexpr PMIID IID_IDRWEVTDISPATCHER = 0x02EB;
constexpr PMIID IID_IPRINTDATA = 0x02EC;              // on kPrintDataBoss and the session workspace (the defaults)
constexpr PMIID IID_IPRINTCONTEXT = 0x02ED;
constexpr PMIID IID_IPRINTOBJECT = 0x02EE;            // on the print context: pages the print skips
constexpr PMIID IID_IPRINTOPTIONS = 2581;             // on kPrintOptionsBoss
// Services.
constexpr ServiceID kPDFExportSetupService = 0x0405;      // IPDFExportSetupProvider
constexpr ServiceID kPDFFormXObjectSetupService = 0x0406; // IPDFFormXObjectSetupProvider
constexpr ServiceID kDrawEventHandlerService = 0x0407;    // IDrwEvtHandler
constexpr ServiceID kPrintSetupService = 2561;            // IPrintSetupProvider
constexpr ServiceID kPrintDataHelperStrategyService = 2566; // IPrintDataHelperStrategy
// Implementations.
constexpr ImplementationID kPDFExportPrefsImpl = 0x0431;
constexpr ImplementationID kSysFileDataImpl = 0x0432;
constexpr ImplementationID kOutputPagesImpl = 0x0433;
constexpr ImplementationID kPDFExportCmdImpl = 0x0434;
constexpr ImplementationID kPDFDocumentPartsImpl = 0x0435;
constexpr ImplementationID kPDFMetadataDictsImpl = 0x0436;
constexpr ImplementationID kEPSExportCmdImpl = 0x0437;
constexpr ImplementationID kEPSExportCmdDataImpl = 0x0438;
constexpr ImplementationID kPrintCmdImpl = 0x0439;
constexpr ImplementationID kPrintCmdDataImpl = 0x043A;
constexpr ImplementationID kPrintDataImpl = 0x043B;
constexpr ImplementationID kPrintContextImpl = 0x043C;
constexpr ImplementationID kPrintObjectImpl = 0x043D;
constexpr ImplementationID kDrwEvtDispatcherImpl = 0x043E;
constexpr ImplementationID kSetPrintSessionValueCmdImpl = 0x043F;
constexpr ImplementationID kPrintOptionsImpl = 0x04D8;

// --- Selections: the abstract selection, its concrete parts, redraw ---------
// Classes.
constexpr ClassID kAbstractSelectionBoss = 0x0173;    // the active context's selection (ISelectionManager)
constexpr ClassID kLayoutSelectionBoss = 0x0174;      // concrete part: selected page items
constexpr ClassID kTextSelectionBoss = 0x0175;        // concrete part: a range of a story
constexpr ClassID kTableSelectionBoss = 0x0176;       // concrete part: a cell area of a table
constexpr ClassID kTextFocusBoss = 0x0177;            // a text selection's focus
constexpr ClassID kInvalidatorBoss = 0x0178;          // what the redraw utilities hand out
// Changes.
constexpr ClassID kCommandProcessedNotice = 11362;    // to selection extensions: a command carrying an observed interface is done
// Interfaces.
constexpr PMIID IID_ISELECTIONTARGET = 414;           // on the abstract selection: the concrete parts
constexpr PMIID IID_ILAYOUTTARGET = 383;              // on layout selections
constexpr PMIID IID_ITEXTTARGET = 638;                // on text selections (0x27E)
constexpr PMIID IID_ITABLETARGET = 46615;             // on table selections
constexpr PMIID IID_ITEXTSELECTIONSUITE = 119567;     // on text selections (0x1D30F): select a range
constexpr PMIID IID_IINVALUTILS = 90371;              // on the utilities: redraw of items and cells
constexpr PMIID IID_ITEXTFOCUS = 0x02F0;              // on text focuses
constexpr PMIID IID_ISELECTIONEXTENSION = 0x02F1;     // what plug-ins add to concrete parts for notices
constexpr PMIID IID_IITEMINVALIDATOR = 0x02F2;        // on invalidators
constexpr PMIID IID_ICELLINVALIDATOR = 0x02F3;        // on invalidators
// Implementations.
constexpr ImplementationID kSelectionManagerImpl = 0x0440;
constexpr ImplementationID kSelectionTargetImpl = 0x0441;
constexpr ImplementationID kLayoutTargetImpl = 0x0442;
constexpr ImplementationID kTextTargetImpl = 0x0443;
constexpr ImplementationID kTableTargetImpl = 0x0444;
constexpr ImplementationID kTextSelectionSuiteImpl = 0x0445;
constexpr ImplementationID kTextFocusImpl = 0x0446;
constexpr ImplementationID kInvalUtilsImpl = 0x0447;
constexpr ImplementationID kItemInvalidatorImpl = 0x0448;
constexpr ImplementationID kCellInvalidatorImpl = 0x0449;

// --- Page-item graphics and the commands rule actions reach by number -------
// Commands.
constexpr ClassID kShowHideLayerCmdBoss = 776;          // as kShowLayerCmdBoss: data IID_IBOOLDATA; list: document layers
constexpr ClassID kMoveToLayerCmdBoss = 778;            // data IID_IUIDDATA: the document layer; list: page items
constexpr ClassID kDeleteItemsCmdBoss = 3842;           // as kDeleteCmdBoss: deletes the items of its list
constexpr ClassID kApplyParentPageCmdBoss = 5133;       // data IID_IAPPLYMASTERCMDDATA (option 0: resize the pages); list: pages
constexpr ClassID kApplyGraphicAttrCmdBoss = 0x05E1;    // data IID_IGRAPHICATTRCMDDATA; list: page items
constexpr ClassID kSetNonPrintingCmdBoss = 0x05E2;      // data IID_IBOOLDATA; list: page items
constexpr ClassID kPageLayoutCmdBoss = 0x05E3;          // list: one page; brings its items' text up to date
// Interfaces.
constexpr PMIID IID_IGRAPHICSTYLE = 0x02E5;             // on page items: fill, stroke, non-printing
constexpr PMIID IID_IGRAPHICATTRCMDDATA = 0x02FA;
// Implementations.
constexpr ImplementationID kGraphicStyleImpl = 0x0430;
constexpr ImplementationID kApplyGraphicAttrCmdImpl = 0x04A1;
constexpr ImplementationID kGraphicAttrCmdDataImpl = 0x04A2;
constexpr ImplementationID kSetNonPrintingCmdImpl = 0x04A3;
constexpr ImplementationID kPageLayoutCmdImpl = 0x04A4;
constexpr ImplementationID kMoveToLayerCmdImpl = 0x04A5;
// The PDF/VT pre-pass (IPDFPrePass.h).
constexpr ClassID kPDFPrePassBoss = 0x0184;             // the pre-pass object, the provider of kPDFPrePassService
constexpr ClassID kPDFPrePassCmdBoss = 2639;            // data IID_IPDFPREPASSDATA
constexpr PMIID IID_IPDFPREPASSDATA = 2598;
constexpr PMIID IID_IPDFPREPASSRESULT = 9661;
constexpr ServiceID kPDFPrePassService = 2564;
constexpr ImplementationID kPDFPrePassResultImpl = 0x0470;
constexpr ImplementationID kPDFPrePassServiceImpl = 0x0471;
constexpr ImplementationID kPDFPrePassCmdImpl = 0x0472;
constexpr ImplementationID kPDFPrePassDataImpl = 0x0473;
// PDF export styles (IPDFExportStyles.h).
constexpr ClassID kPDFExportStyleBoss = 0x0185;         // one style's settings (IID_IPDFEXPORTPREFS), a copy
constexpr PMIID IID_IPDFEXPORTSTYLELIST = 9491;         // on the session workspace: the named styles
constexpr PMIID IID_IPDFEXPORTSTYLENAME = 9493;         // on the session workspace: the current style's name
constexpr ImplementationID kPDFExportStyleListImpl = 0x0474;
constexpr ImplementationID kPDFExportStyleNameImpl = 0x0475;
constexpr ImplementationID kTableCommandsImpl = 0x04B0;
constexpr ImplementationID kDeleteTableRowsCmdImpl = 0x04B1;
constexpr ImplementationID kDeleteTableCmdImpl = 0x04B2;
constexpr ImplementationID kMergeTableCellsCmdImpl = 0x04D0;
constexpr ImplementationID kPlacedFontListImpl = 0x04B3;

// --- Font box and resource check: EPS preferences, session switches, fonts --
// Commands.
constexpr ClassID kSetEPSExportPrefsCmdBoss = 2576;     // data IID_IEPSEXPORTPREFSCMDDATA: the workspace's EPS preferences
// Interfaces.
constexpr PMIID IID_IEPSEXPORTPREFS = 2569;             // on the session workspace (IEPSExportPrefs.h)
constexpr PMIID IID_IEPSEXPORTPREFSCMDDATA = 2571;      // the same interface, on kSetEPSExportPrefsCmdBoss
constexpr PMIID IID_IEXPORTPROGRESS = 90901;            // IBoolData on the session: whether exports show progress
constexpr PMIID IID_ISESSIONFONTMGR = 15873;            // IFontMgr on the session
constexpr PMIID IID_IWORKSPACEFONTS = 15876;            // on document workspaces: a font's UID in the document
// Implementations.
constexpr ImplementationID kEPSExportPrefsImpl = 0x04C0;
constexpr ImplementationID kSetEPSExportPrefsCmdImpl = 0x04C1;
constexpr ImplementationID kWorkspaceFontsImpl = 0x04C2;

// Tabbed dialogs (IDialogPanels.h): the creator a plug-in's dialog class
// offers, the dialog's widgets and its panel switcher.
constexpr ServiceID kDialogCreatorService = 1688;       // IDialogCreator, found by the dialog's class
constexpr PMIID IID_IDIALOGCREATOR = 1582;
constexpr PMIID IID_IPANELCONTROLDATA = 1543;           // on dialogs and widgets: their child widgets
constexpr PMIID IID_ISELECTABLEDIALOGSWITCHER = 1580;   // on a panel switcher widget
constexpr PMIID IID_IDIALOGPANELLIST = 1544;            // what a switcher reaches its panels by (recorded only)
constexpr PMIID IID_IPANELCREATOR = 1571;
constexpr ClassID kPanelWidgetBoss = 0x0161;            // a widget that holds widgets
constexpr ClassID kDialogSwitcherWidgetBoss = 0x0162;   // a panel switcher (tabs) that holds widgets
constexpr ImplementationID kPanelControlDataImpl = 0x0480;
constexpr ImplementationID kDialogSwitcherImpl = 0x0481;

// --- Object export of the reusable-object drivers: the workspace's PDF
// preferences command and the flattener styles.
constexpr ClassID kSetPDFExportPrefsCmdBoss = 9479;     // data IID_IPDFEXPORTPREFS: the workspace's PDF preferences
constexpr PMIID IID_IFLATTENERSTYLELIST = 67604;        // on the session workspace (IFlattenerStyleList.h)
constexpr ImplementationID kSetPDFExportPrefsCmdImpl = 0x04E8;
constexpr ImplementationID kFlattenerStyleListImpl = 0x04E9;

// One-shot timers (ITimer.h) and the application's script preferences.
constexpr ClassID kTimerBoss = 0x010D;                     // made with CreateObject: IID_ITIMER
constexpr PMIID IID_ITIMER = 0x011E;
constexpr PMIID IID_ISCRIPTPREFERENCES = 0x05D0;           // on the application
constexpr ImplementationID kTimerImpl = 0x04F0;
constexpr ImplementationID kScriptPreferencesImpl = 0x04F1;

// --- The VDP optimiser's arrangement: one step backward (Arranger.h).
constexpr ClassID kSendBackwardCmdBoss = 11382;         // list: page items; each one step back among its siblings
constexpr ImplementationID kSendBackwardCmdImpl = 0x04EA;

// --- Actions (IActionManager.h): the application's action manager, the
// active context it performs in, and the page-item move among siblings.
constexpr PMIID IID_IACTIONMANAGER = 0x0135;            // on the application
constexpr PMIID IID_IACTIVECONTEXT = 0x0136;            // on the active context
constexpr PMIID IID_IACTIONCOMPONENT = 0x0137;          // on a plug-in's action component class
constexpr ClassID kActiveContextBoss = 0x0179;
constexpr ImplementationID kActionManagerImpl = 0x0530;
constexpr ImplementationID kActiveContextImpl = 0x0531;
constexpr ClassID kMoveToChildIndexCmdBoss = 11384;     // list: one page item; data IID_IINTDATA: its new index
constexpr ImplementationID kMoveToChildIndexCmdImpl = 0x0532;

// --- Documents' own description and typing (IDocumentInfo.h) and the place
// import providers of plug-ins (IPlaceImportProvider.h).
constexpr PMIID IID_IDOCUMENTINFO = 0x12603;             // on documents: the descriptive record
constexpr ClassID kSetDocumentInfoCmdBoss = 0x12602;     // data IID_IDOCUMENTINFOCMDDATA; list: the document
constexpr PMIID IID_IDOCUMENTINFOCMDDATA = 0x12607;
constexpr PMIID IID_IWORKSPACEREALS = 0x0549;            // on document workspaces: a pair of reals
constexpr PMIID IID_IDOCUMENTSETUP = 0x5A60;             // on documents: orientation and margins
constexpr PMIID IID_IFILETYPEREGISTRY = 0x5A61;          // on the utilities
constexpr PMIID IID_IPLACEIMPORTPROVIDER = 0x5A62;       // on import-service providers that place files
constexpr ImplementationID kDocumentInfoImpl = 0x0560;
constexpr ImplementationID kDocumentInfoCmdDataImpl = 0x0561;
constexpr ImplementationID kSetDocumentInfoCmdImpl = 0x0562;
constexpr ImplementationID kWorkspaceRealsImpl = 0x0563;
constexpr ImplementationID kDocumentSetupImpl = 0x0564;
constexpr ImplementationID kFileTypeRegistryImpl = 0x0565;

// --- Spreads of the VDP optimiser's master pass, the ungroup preference and
// the group-keeping frame utility (ISpreadCmdData.h).
constexpr ClassID kDeleteSpreadCmdBoss = 1286;          // data IID_IBOOLDATA: its items too; list: one spread
constexpr ClassID kMoveItemsToMasterCmdBoss = 1322;     // data IID_ISPREADPAIRCMDDATA: {spread, master spread}
constexpr ClassID kSetUngroupPrefsCmdBoss = 0x0310;     // data IID_IUNGROUPPREFSCMDDATA: the workspace's value
constexpr PMIID IID_INEWPAGECMDDATA = 1302;             // on kNewPageCmdBoss: document, position, count, size
constexpr PMIID IID_INEWPAGEMASTERDATA = 1328;          // IIntData on kNewPageCmdBoss: master index, -1 none
constexpr PMIID IID_ISPREADPAIRCMDDATA = 1295;
constexpr PMIID IID_IUNGROUPPREFS = 0x0313;             // IIntData on the session workspace: ungroup remembers layers
constexpr PMIID IID_IUNGROUPPREFSCMDDATA = 0x0314;      // IIntData on kSetUngroupPrefsCmdBoss
constexpr PMIID IID_IFRAMEUTILS = 0x3734;               // on the utilities: group keeping, frame content
constexpr ImplementationID kNewPageCmdDataImpl = 0x0518;
constexpr ImplementationID kSpreadPairCmdDataImpl = 0x0519;
constexpr ImplementationID kDeleteSpreadCmdImpl = 0x051A;
constexpr ImplementationID kMoveItemsToMasterCmdImpl = 0x051B;
constexpr ImplementationID kSetUngroupPrefsCmdImpl = 0x051C;
constexpr ImplementationID kFrameUtilsImpl = 0x051D;

// Making a selection from a plug-in (ISelectUtils.h).
constexpr PMIID IID_ISELECTUTILS = 0x0180;               // on the utilities
constexpr ImplementationID kSelectUtilsImpl = 0x0533;

// The front document and its layout view (IFrontDocumentUtils.h).
constexpr PMIID IID_IFRONTDOCUMENTUTILS = 0x1D03E;       // on the utilities
constexpr PMIID IID_ILAYOUTVIEW = 0x0186;                // on a layout view
constexpr ClassID kLayoutViewBoss = 0x0186;              // the front document's view
constexpr ImplementationID kFrontDocumentUtilsImpl = 0x0566;
constexpr ImplementationID kLayoutViewImpl = 0x0567;
