// The IDs of the main merge plug-in (vdpcore): its prefix, its classes, the
// interfaces it answers and the implementations it registers. Class,
// interface and implementation IDs are separate numberings, so one number may
// appear in more than one of them.
#pragma once

#include "platform/sdk/K2Types.h"

constexpr PluginID kVXCVPluginPrefix = 0x1B9B00;
constexpr const char* kVXCVPluginName = "vdpcore";

// ---- Classes ----------------------------------------------------------------
constexpr ClassID kVXCVStartupShutdownBoss = 0x1B9B01;
constexpr ClassID kVXCVIdleTaskBoss = 0x1B9B02;
constexpr ClassID kVXCVCommandInterceptorBoss = 0x1B9B03;
constexpr ClassID kVXCVDocWatchResponderBoss = 0x1B9C01;
constexpr ClassID kKRLBatProcDocWatchResponderBoss = 0x1B9D01;

// ---- Interfaces -------------------------------------------------------------
constexpr PMIID IID_IVXCVAPPPREFS = 0x1B9B01;            // on the session workspace
constexpr PMIID IID_IVXCVDOCWATCHOBSERVER = 0x1B9B04;    // on the session
constexpr PMIID IID_IVXCVTARIFEXMODULE = 0x1B9B07;       // module code 'WzkL'
constexpr PMIID IID_IVXCVCORVANEMODULE = 0x1B9B08;       // module code 'WzkM'
constexpr PMIID IID_IVXCVDOCWATCHOBSERVEROWN = 0x1B9C00; // the observer's own ID on its subjects
constexpr PMIID IID_IVXCVDATATAGMANAGER = 0x1B9C01;      // on the session
constexpr PMIID IID_IKRLBATCHPROCESSOR = 0x1B9D02;       // on the session

// ---- Implementations --------------------------------------------------------
constexpr ImplementationID kVXCVStartupShutdownImpl = 0x1B9B0D;
constexpr ImplementationID kVXCVIdleTaskImpl = 0x1B9B0E;
constexpr ImplementationID kVXCVAppPrefsImpl = 0x1B9B0F;
constexpr ImplementationID kVXCVTarifexModuleImpl = 0x1B9B1F;
constexpr ImplementationID kVXCVCorvaneModuleImpl = 0x1B9B20;
constexpr ImplementationID kVXCVDocWatchServiceProviderImpl = 0x1B9C02;
constexpr ImplementationID kVXCVDocWatchResponderImpl = 0x1B9C03;
constexpr ImplementationID kVXCVDocWatchObserverImpl = 0x1B9C04;
constexpr ImplementationID kVXCVDataTagManagerImpl = 0x1B9C05;
constexpr ImplementationID kKRLBatchProcessorImpl = 0x1B9D0C;
constexpr ImplementationID kKRLBatProcDocWatchServiceProviderImpl = 0x1B9D11;
constexpr ImplementationID kKRLBatProcDocWatchResponderImpl = 0x1B9D12;
constexpr ImplementationID kVXCVCommandInterceptorImpl = 0x1B9E10;
constexpr ImplementationID kVXCVDataTagTextAdornmentImpl = 0x1B9B06;
constexpr ImplementationID kVXCVControlBoxTextAdornmentImpl = 0x1B9E29;
