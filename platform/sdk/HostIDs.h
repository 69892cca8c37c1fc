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
constexpr ClassID kSpreadBoss = 0x0111;
constexpr ClassID kMasterPagesBoss = 0x0112;
constexpr ClassID kPageBoss = 0x0113;
constexpr ClassID kSpreadLayerBoss = 0x0114;
constexpr ClassID kDocumentLayerBoss = 0x0115;
constexpr ClassID kSplineItemBoss = 0x6201;        // a graphic frame or shape (25089)
constexpr ClassID kMultiColumnItemBoss = 0x0263;   // a text frame's column container (its first child)
constexpr ClassID kGroupItemBoss = 0x0122;
constexpr ClassID kTextStoryBoss = 0x0130;
constexpr ClassID kPlacedGraphicItemBoss = 0x6601; // a graphic frame's placed content (its first child)
constexpr ClassID kDocWorkspaceBoss = 0x0116;      // a document's settings object; plug-ins add prefs to it
constexpr ClassID kDocumentSignalMgrBoss = 0x0141; // what document responders are handed
constexpr ClassID kDialogBoss = 0x0160;            // dialogs made by the dialog manager
constexpr ClassID kPageItemBoss = 0x011F;          // the parent class of page items: hierarchy, geometry, subject
constexpr ClassID kCommandSequenceBoss = 0x0140;
constexpr ClassID kStartupShutdownProviderBoss = 0x0150;
constexpr ClassID kCommandClass44813 = 44813;      // the command class some interceptors stop

// Host commands (command classes). Each is also the change ID its DoNotify announces.
constexpr ClassID kNewFrameCmdBoss = 0x0501;       // data: the host's; makes a text or graphic frame
constexpr ClassID kDeleteCmdBoss = 0x0502;         // deletes the page items of its item list
constexpr ClassID kGroupCmdBoss = 0x0503;          // groups the page items of its item list
constexpr ClassID kReplaceTextCmdBoss = 0x0504;    // replaces a range of a story's text
constexpr ClassID kSetLinkPathCmdBoss = 0x0505;    // sets a graphic frame's placed file
constexpr ClassID kNewPageCmdBoss = 0x0506;        // adds a page in a spread of its own
constexpr ClassID kSetBoundsCmdBoss = 0x0507;      // sets the bounds of the items of its item list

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
constexpr PMIID IID_ILINKDATA = 0x0253;            // on placed graphics: the placed file
constexpr PMIID IID_IDIALOG = 0x0254;              // on dialogs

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
