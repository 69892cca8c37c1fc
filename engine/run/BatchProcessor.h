// The main plug-in's batch processor on the session (common/BatchProcessor.h
// holds the machine): the price job runs a batch of document files through
// it, and the merge report asks it for the batch's file names. The main
// plug-in makes itself the owner at start-up and gives it up at shut-down.
// Its responder to the host's document signals moves the machine on when a
// document of the batch has opened, been saved or closed.
#pragma once

#include "common/BatchProcessor.h"
#include "engine/shell/VXCVIDs.h"

class IKRLBatchProcessor : public IBatchProcessor {};
using IKRLBatchItemCallback = IBatchItemCallback;

struct PlugInInfo;
// The responder's class, with its service provider.
void AddBatchProcessorClasses(PlugInInfo& info);

// Tests follow the machine: the progress hook (IgnoreBatchProgress unless
// set; null sets it back) and a hook that hears every state entered.
void SetBatchProgressHook(batch::ProgressHook hook);
void SetBatchStateHook(batch::StateHook hook);
