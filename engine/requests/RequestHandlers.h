// The handlers that the request dispatcher's table names, one declaration
// each, grouped by the file that defines them. Each takes the request as the
// dispatcher hands it over and answers its int16 result for R+0, or nothing
// when it did nothing (see RequestDispatcher.h).
//
// Every argument pointer may be null, whoever sends the request: a handler
// checks each one before it reads it. A missing input it needs answers
// nothing and touches no output; a missing output is skipped.
#pragma once

#include "engine/requests/RequestDispatcher.h"

// ---- ActionRequests.cpp: the plug-in's action on the selection -----------------
std::optional<int16> HandleInvokePluginAction(EngineRequest& request);   // 623

// ---- AlertRequests.cpp: the log file, the alert display and the text dialog ---
std::optional<int16> HandleSetLogFile(EngineRequest& request);        // 1204
// Runs in Corvane mode: 1213 is in that product's list, so the dispatcher has switched before this
// is called.
std::optional<int16> HandleSetAlertDisplay(EngineRequest& request);   // 1213
// 1214 is in neither mode list, so this runs in whatever mode is current and cannot count on
// either product.
std::optional<int16> HandleAppendErrorLog(EngineRequest& request);    // 1214
// A message without a reply never gets here, since 1239 takes the mode-dependent path.
std::optional<int16> HandleShowTextDialog(EngineRequest& request);    // 1239

// ---- ConversionRequests.cpp: smart tags and links of a document ------------
std::optional<int16> HandleConvertTags(EngineRequest& request);   // 1233, 1257

// ---- JobStateRequests.cpp: answered from the merge job state -----------------
std::optional<int16> HandleApplyItemRule(EngineRequest& request);       // 624, 626
// One handler for two codes: 625 arrives in Tarifex mode and 627 in Corvane mode, so
// request.Code() tells the two apart.
std::optional<int16> HandleGetItemRule(EngineRequest& request);         // 625, 627
std::optional<int16> HandleGetOutputDocument(EngineRequest& request);   // 1296
std::optional<int16> HandleResetSheetCounter(EngineRequest& request);   // 621

// ---- BuildRequests.cpp: label layout and copies ----------------------------------
std::optional<int16> HandleSetLabelLayout(EngineRequest& request);     // 611
std::optional<int16> HandleSetCopies(EngineRequest& request);          // 613
// 1294 is in the Corvane list, so a call made in Tarifex mode switches the product first, and the
// dispatcher does not switch back afterwards.
std::optional<int16> HandleGetPageSetCopies(EngineRequest& request);   // 1294

// ---- LinkQueries.cpp: links on page items -----------------------------------
std::optional<int16> HandleHasDataLinks(EngineRequest& request);          // 548
std::optional<int16> HandleGetControlFrameKind(EngineRequest& request);   // 1406

// ---- LinkRecordRequests.cpp: link records written onto and read from items ---------
std::optional<int16> HandleApplyMergeItemLink(EngineRequest& request);   // 1270
// Writing an item link has one handler per product: 1244 comes here in Tarifex mode, 1270 goes to
// HandleApplyMergeItemLink in Corvane mode. Reading the fields is shared by both in
// GetItemLinkFields.
std::optional<int16> HandleApplyPriceItemLink(EngineRequest& request);   // 1244
std::optional<int16> GetItemLinkFields(EngineRequest& request);          // 591, 598
std::optional<int16> HandleApplyMergeTextLink(EngineRequest& request);   // 1271
std::optional<int16> HandleApplyPriceTextLink(EngineRequest& request);   // 557
std::optional<int16> GetNextTextLink(EngineRequest& request);            // 592, 597
// 553 switches to Tarifex and 628 to Corvane before the call. If the switch fails this is not
// reached, and R+0 holds the switch's status instead of a result from here.
std::optional<int16> HandleChangeItemSearchKey(EngineRequest& request);  // 553, 628

// ---- PageItemRequests.cpp: single page items -------------------------------------
std::optional<int16> HandleGetItemLinkEntry(EngineRequest& request);          // 575
// Among the codes 1216 to 1219 only this one forces Corvane mode; 1217, 1218 and 1219 run in the
// current mode.
std::optional<int16> HandleSetItemRecordKey(EngineRequest& request);          // 1216
std::optional<int16> HandleSetObjectNameRecord(EngineRequest& request);       // 1218
std::optional<int16> HandleGetObjectNameRecord(EngineRequest& request);       // 1219
// 59 is the lowest code in the table, so its row has to stay first or the sort check stops the
// build.
std::optional<int16> HandleRemoveMontageFrames(EngineRequest& request);       // 59
std::optional<int16> HandleFindNamedItem(EngineRequest& request);             // 1217
std::optional<int16> HandleGetItemExtractionRecord(EngineRequest& request);   // 1278

// ---- MergeRequests.cpp: page items of the merge --------------------------------
std::optional<int16> HandleCollectSelectedItems(EngineRequest& request);        // 580
// The requests 580 to 583 and 587 are in neither mode list, so a sender can call them one after
// another without the dispatcher changing the mode between them.
std::optional<int16> HandleGetItemsLink(EngineRequest& request);                // 581
std::optional<int16> HandleTagItemsRequest(EngineRequest& request);             // 582
std::optional<int16> HandleClearItemTagsRequest(EngineRequest& request);        // 583
std::optional<int16> HandleHasLinkList(EngineRequest& request);                 // 587

// ---- ReuseRequests.cpp: the content of a merged item for reusable objects ----
std::optional<int16> HandleGetItemLinkEntry(EngineRequest& request);            // 575
std::optional<int16> HandleCollectNamedBoxesRequest(EngineRequest& request);    // 588
std::optional<int16> HandleFilterItemsByRangeRequest(EngineRequest& request);   // 589
// The row that leads here is named kGetPreflightInfoMsg, so look for this handler by its code,
// 620, rather than by a matching request name.
std::optional<int16> HandleApplyMasterSpreadRequest(EngineRequest& request);    // 620
std::optional<int16> HandleSetPDFPageNumbers(EngineRequest& request);           // 1279
std::optional<int16> HandleGetItemFlag(EngineRequest& request);                 // 1407

// ---- ModeRequests.cpp: product mode and requests only accepted -----------------
std::optional<int16> HandleNoOperation(EngineRequest& request);           // 549, 571
std::optional<int16> HandleGetDisplayFlags(EngineRequest& request);       // 1256
// Its row carries N, so the dispatcher makes no switch of its own; a change of mode can come only
// from the handler.
std::optional<int16> HandleSwitchToTarifexMode(EngineRequest& request);   // 1262
// As with 1262, the code is in neither list, so SwitchModeForMessage answers 0 without calling
// SetProductMode before the handler runs.
std::optional<int16> HandleSwitchToCorvaneMode(EngineRequest& request);   // 1263

// ---- OutputPages.cpp: the output job's page sets and pages ---------------------
std::optional<int16> HandleGetRecordListCounts(EngineRequest& request);   // 539
std::optional<int16> HandleGetOutputPages(EngineRequest& request);        // 540
// Of the codes 539 to 543 this is the only one in a mode list, so it switches to Corvane while the
// requests around it leave the mode alone.
std::optional<int16> HandleMarkOutputPage(EngineRequest& request);        // 541
std::optional<int16> HandleGetRecordListEntry(EngineRequest& request);    // 542
std::optional<int16> HandleGetPageListEntry(EngineRequest& request);      // 543
std::optional<int16> HandleGetStoryRangeText(EngineRequest& request);     // 547
std::optional<int16> HandleDeleteOutputPage(EngineRequest& request);      // 579

// ---- PriceRequests.cpp: price sessions driven over the module bus ------------
std::optional<int16> HandleInitPriceSession(EngineRequest& request);          // 550
// The codes of this group, 550, 560, 561, 562 and 1273, are all in the Tarifex list, so each asks
// for that mode itself and none depends on an earlier one having switched.
std::optional<int16> HandleSetPricePageRange(EngineRequest& request);         // 560
std::optional<int16> HandleSetPriceMergeParams(EngineRequest& request);       // 561
std::optional<int16> HandleStartPriceMergeSession(EngineRequest& request);    // 562
std::optional<int16> HandleStartPriceUpdateSession(EngineRequest& request);   // 1273

// ---- PreflightRequests.cpp: stored preflight results ---------------------------
std::optional<int16> HandleClonePreflightObjectsRequest(EngineRequest& request);   // 616
// Request 617 goes by the name kCollectPreflightObjectsMsg in the table; that row is what ties the
// name to this handler.
std::optional<int16> HandleAlignPreflightClonesRequest(EngineRequest& request);    // 617
std::optional<int16> HandleReadPreflightInfoRequest(EngineRequest& request);       // 618

// ---- SessionRequests.cpp: merge sessions driven over the module bus -----------
std::optional<int16> HandleSetRecordRange(EngineRequest& request);                 // 506
std::optional<int16> HandleInitMergeSession(EngineRequest& request);               // 508
std::optional<int16> HandleSetRecordRangeList(EngineRequest& request);             // 610
std::optional<int16> HandleSetMergeParams(EngineRequest& request);                 // 1205
// The two codes end differently: after 1209 the dispatcher also calls SetModuleDrivenRun(false),
// after 559 it does not.
std::optional<int16> HandleSetDataFile(EngineRequest& request);                    // 559, 1209
// Called even when the message has no reply. request.reply is then a scratch area, and HasReply
// tells whether an answer can reach the sender.
std::optional<int16> HandleOpenDataFile(EngineRequest& request);                   // 503, direct
std::optional<int16> HandleLoadDefinition(EngineRequest& request);                 // 1208, 1238
std::optional<int16> HandleLookupRecordTextByKeyRequest(EngineRequest& request);   // 1242
// 1254 brings Tarifex mode and 1258 Corvane mode, so the same lookup runs under a different
// product depending on the code.
std::optional<int16> HandleLookupFieldValues(EngineRequest& request);              // 1254, 1258
std::optional<int16> HandleFindRecordByKey(EngineRequest& request);                // 1234
// This and the other start requests down to 1250 are all in the Corvane list. A message status of
// 0 says only that the request was taken; a failed start is visible to the sender only through the
// result in R+0.
std::optional<int16> HandleStartPPMLPrintSession(EngineRequest& request);          // 1210
std::optional<int16> HandleStartMergeSession(EngineRequest& request);              // 1211
std::optional<int16> HandleStartBuildDocumentSession(EngineRequest& request);      // 1212
std::optional<int16> HandleStartPreflightSession(EngineRequest& request);          // 1240
std::optional<int16> HandleStartPDFPrintSession(EngineRequest& request);           // 1246
std::optional<int16> HandleStartPSPrintSession(EngineRequest& request);            // 1248
std::optional<int16> HandleStartOptimizedPSPrintSession(EngineRequest& request);   // 1250

// ---- SessionStatus.cpp: session status, errors and output list -------------------
std::optional<int16> HandleGetMergeSessionStatus(EngineRequest& request);    // 1206
// Status has one handler per product: 567 comes here in Tarifex mode, while 1206 goes to
// HandleGetMergeSessionStatus in Corvane mode.
std::optional<int16> HandleGetPriceSessionStatus(EngineRequest& request);    // 567
std::optional<int16> HandleAddSessionError(EngineRequest& request);          // 1223
// The dispatcher shows and clears the engine status after a request, so an error to be read here
// must have been kept somewhere else.
std::optional<int16> HandleGetSessionError(EngineRequest& request);          // 1235
std::optional<int16> HandleGetAssetListEntry(EngineRequest& request);        // 1241
std::optional<int16> HandleGetOutputListEntry(EngineRequest& request);       // 1251
// 1252 works in the current mode, while 1251, which reads an entry, switches to Corvane first.
std::optional<int16> HandleAddOutputListEntry(EngineRequest& request);       // 1252
std::optional<int16> HandleGetSessionCounters(EngineRequest& request);       // 1253
std::optional<int16> HandleGetSessionDocumentPath(EngineRequest& request);   // 1277

// ---- SetupRequests.cpp: record definitions and document setup -------------------
std::optional<int16> HandleGetDefinitionName(EngineRequest& request);         // 528, direct
std::optional<int16> HandleLookupRecordText(EngineRequest& request);          // 525, direct
// For the reply to stay as sent, the handler has to answer an empty optional; a plain 0 would be
// written over R+0.
std::optional<int16> HandleLeaveReplyAsSent(EngineRequest& request);          // 526, direct
std::optional<int16> HandleGetPagesOfRecordRange(EngineRequest& request);     // 1293
// The result is an int16, so a count above 32767 does not fit in it and would need an output area.
std::optional<int16> HandleGetRecordCount(EngineRequest& request);            // 529, direct
std::optional<int16> HandleUseTemporaryDefinition(EngineRequest& request);    // 546, direct
std::optional<int16> HandleGetExtractionValue(EngineRequest& request);        // 584
std::optional<int16> HandleOpenDocumentFile(EngineRequest& request);          // 614
std::optional<int16> HandleOpenDocumentDone(EngineRequest& request);          // 615
std::optional<int16> HandleTakePendingChange(EngineRequest& request);         // 1297
std::optional<int16> HandleCopyDocumentSetup(EngineRequest& request);         // 1260
// Serves both products: 558 switches to Tarifex and 1207 to Corvane before the call.
std::optional<int16> HandleUpdateDocumentSetup(EngineRequest& request);       // 558, 1207
std::optional<int16> HandleCheckDocumentResources(EngineRequest& request);    // 1220, 1264
// Being direct, it runs without a mode switch and also without a reply.
std::optional<int16> HandleSaveMergeSetup(EngineRequest& request);            // 2024, direct
std::optional<int16> HandleSetUpdatePending(EngineRequest& request);          // 1274
std::optional<int16> HandleExpandPlaceholders(EngineRequest& request);        // 1275
// 1288 to 1291 need a reply to run, but 1292 is direct and is called without one as well.
std::optional<int16> HandleGetDataFilePath(EngineRequest& request);           // 1292, direct
std::optional<int16> HandleExportRecordDefinitions(EngineRequest& request);   // 1404
std::optional<int16> HandleImportRecordDefinitions(EngineRequest& request);   // 1405
std::optional<int16> HandleReloadDataFiles(EngineRequest& request);           // 2021, direct
// 2025 is the highest code in the table, so its row is the last, and a larger code is answered as
// unknown.
std::optional<int16> HandleReloadRules(EngineRequest& request);               // 2025, direct
std::optional<int16> HandleGetRuleContext(EngineRequest& request);           // 566, 1203

// ---- PreferenceRequests.cpp: settings, asset folders and work files -------------
std::optional<int16> HandleGetGeneralPrefs(EngineRequest& request);     // 1288
// Setting through 1261 switches to Corvane, while reading through 1288 keeps the current mode. The
// same split holds for 1229 and 1289, 1230 and 1290, and 1231 and 1291.
std::optional<int16> HandleSetGeneralPrefs(EngineRequest& request);     // 1261
std::optional<int16> HandleGetErrorPrefs(EngineRequest& request);       // 1289
std::optional<int16> HandleSetErrorPrefs(EngineRequest& request);       // 1229
std::optional<int16> HandleGetDefaultTexts(EngineRequest& request);     // 1290
std::optional<int16> HandleSetDefaultTexts(EngineRequest& request);     // 1230
std::optional<int16> HandleGetOutputParams(EngineRequest& request);     // 1291
std::optional<int16> HandleSetOutputParams(EngineRequest& request);     // 1231
// 1272 switches to Tarifex first, whereas 1256, which reads display flags, runs in the current
// mode.
std::optional<int16> HandleSetDisplayPrefs(EngineRequest& request);     // 1272
std::optional<int16> HandleClearAssetFolders(EngineRequest& request);   // 1221, 1266
// The codes run in opposite order for the two products: for Corvane 1221 clears and 1222 adds, for
// Tarifex 1265 adds and 1266 clears.
std::optional<int16> HandleSetAssetFolders(EngineRequest& request);     // 1222, 1265
std::optional<int16> HandleGetAssetFolders(EngineRequest& request);     // 1255, 1269
// 1232 reaches this in Corvane mode and 1267 in Tarifex mode, so the code sent, not the mode
// before it, decides which product is active here.
std::optional<int16> HandleDeleteWorkFiles(EngineRequest& request);     // 1232, 1267

// ---- TagsReport.cpp: the tags report ---------------------------------------------
std::optional<int16> HandleGetDocumentTagsReport(EngineRequest& request);   // 612
