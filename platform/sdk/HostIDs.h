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
constexpr ClassID kSplineItemBoss = 0x0120;        // a graphic frame or shape
constexpr ClassID kMultiColumnItemBoss = 0x0121;   // a text frame's column container
constexpr ClassID kGroupItemBoss = 0x0122;
constexpr ClassID kTextStoryBoss = 0x0130;
constexpr ClassID kCommandSequenceBoss = 0x0140;
constexpr ClassID kStartupShutdownProviderBoss = 0x0150;
constexpr ClassID kCommandClass44813 = 44813;      // the command class some interceptors stop

// Interfaces of the host.
constexpr PMIID IID_ISESSION = 0x0201;
constexpr PMIID IID_IWORKSPACE = 0x0202;
constexpr PMIID IID_IAPPLICATION = 0x0203;
constexpr PMIID IID_IK2SERVICEPROVIDER = 0x0210;
constexpr PMIID IID_ISTARTUPSHUTDOWN = 0x0211;
constexpr PMIID IID_IIDLETASK = 0x0212;
constexpr PMIID IID_IRESPONDER = 0x0213;
constexpr PMIID IID_IOBSERVER = 0x0214;
constexpr PMIID IID_ISUBJECT = 0x0215;
constexpr PMIID IID_ICOMMAND = 0x0220;
constexpr PMIID IID_ICOMMANDSEQUENCE = 0x0221;
constexpr PMIID IID_ICOMMANDPROCESSOR = 0x0222;
constexpr PMIID IID_ICOMMANDINTERCEPTOR = 0x0223;
constexpr PMIID IID_IDOCUMENT = 0x0230;
constexpr PMIID IID_IDIALOGMGR = 284;              // on the application
constexpr PMIID IID_IPAGELIST = 1324;              // on a document
constexpr PMIID IID_IHIERARCHY = 0x16CD;           // on page items
constexpr PMIID IID_IOWNEDITEMHOLDER = 0xCA13;     // parent of inline and anchored items
constexpr PMIID IID_IMENUMANAGER = 0xD204;         // on the application's action components

// Implementations of the host.
constexpr ImplementationID kSessionImpl = 0x0301;
constexpr ImplementationID kWorkspaceImpl = 0x0302;
constexpr ImplementationID kApplicationImpl = 0x0303;
constexpr ImplementationID kStartupShutdownProviderImpl = 0x0310;
constexpr ImplementationID kIdleTaskProviderImpl = 0x0311;

// Services.
constexpr ServiceID kStartupShutdownService = 0x0401;
constexpr ServiceID kDocResponderService = 0x0402;
constexpr ServiceID kErrorStringService = 0x0403;
constexpr ServiceID kScriptProviderService = 0x0404;
