// The model plug-in's own IDs and string keys: what other plug-ins reach is
// in common/ModelInterfaces.h; this adds the classes of its script providers
// and the keys of its translatable strings.
#pragma once

#include "common/ModelInterfaces.h"

// Script-provider classes (their class IDs are their implementation IDs).
constexpr ClassID kVXCVFrameSlugScriptProviderBoss = 0xE2C26;
constexpr ClassID kVXFrameSlugScriptProviderBoss = 0xE2B02;
constexpr ClassID kVXCVTextTagScriptProviderBoss = 0xE2C25;
constexpr ClassID kVXTextTagScriptProviderBoss = 0xACE01;
constexpr ClassID kKRLTableTagScriptProviderBoss = 0xE2C05;

// Translatable string keys.
constexpr const char* kFrameTagSetDataCmdKey = "0xC3900kVXCV_M_FrameTagSetDataCmdKey";
constexpr const char* kClearTableOverridesCmdKey = "0xC3900kKRL_M_ClearTableOverridesCmdKey";
constexpr const char* kTarifexTagNameKey = "0xC3900kVX_M_DataTagBossTagNameKey";
constexpr const char* kTarifexTagNameAbbrKey = "0xC3900kVX_M_DataTagBossTagNameAbbrKey";
constexpr const char* kCorvaneTagNameKey = "0xC3900kVXCV_M_DataTagBossTagNameKey";
constexpr const char* kCorvaneTagNameAbbrKey = "0xC3900kVXCV_M_DataTagBossTagNameAbbrKey";
constexpr const char* kDefaultTableAttrKey = "0xC3900kVXCV_M_DefaultTableAttrKey";
constexpr const char* kDefaultKeyAttrKey = "0xC3900kVXCV_M_DefaultKeyAttrKey";
constexpr const char* kDefaultFieldAttrKey = "0xC3900kVXCV_M_DefaultFieldAttrKey";
constexpr const char* kDefaultValueAttrKey = "0xC3900kVXCV_M_DefaultValueAttrKey";

// The standard second to fourth texts of data tags written by scripts.
constexpr const char* kTagSecondText = "Highlight";
constexpr const char* kTagThirdText = "Green";
constexpr const char* kTagFourthText = "Spare";
