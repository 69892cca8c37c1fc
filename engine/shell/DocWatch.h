// Document watching: the engine follows the documents the host makes, opens,
// saves, reverts and closes, so that a document's merge setup (its job slug)
// travels with it: written into a document before every save, read back when
// the engine opens a document itself or a document is reverted. It also
// answers an output driver waiting for a document operation to finish.
//
// Three classes: a responder to the document signals with its service
// provider (a class of the plug-in), and an observer of the application's
// document list on the session. Start-up attaches the observer and shut-down
// detaches it through the session (IID_IVXCVDOCWATCHOBSERVER); the responder
// attaches it after a new or opened document and detaches it after a closed
// one. The observer is on the document list's subject at most once, and
// leaves it only when the last document has gone.
#pragma once

#include <vector>

#include "engine/shell/VXCVIDs.h"
#include "platform/sdk/IObserver.h"

struct PlugInInfo;
class PMString;

// The observer as start-up and shut-down reach it.
using IVXCVDocWatchObserver = IObserver;

constexpr const char* kVXCVDocWatchServiceName = "VXCV DocWatch Responder Service";

// The document signals the responder answers for, in ascending order.
std::vector<ServiceID> GetDocWatchServiceIDs();
// The service's name.
void GetDocWatchServiceName(PMString& name);

// Adds the responder's class to the plug-in's classes.
void AddDocWatchClasses(PlugInInfo& info);
