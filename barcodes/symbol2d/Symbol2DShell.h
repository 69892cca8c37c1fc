// The 2D bar-code plug-in's shell: its settings file "ZPX 2D Bar Code
// Module.prf" (one record of 13,480 bytes, accepted only when all of it was
// read and it carries the signature "2D Bar Code" and version 10), its
// alerts, the font status and the template editor, and the dispatch of its
// nine requests 1330 to 1338. Every handler's answer goes, sign-extended,
// into the message's status word.
#pragma once

#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMString.h"

struct ModuleMessage;
class IDocument;

namespace symbol2d_prefs {
constexpr int32 kSize = 13480;
constexpr int32 kVersion = 10;
constexpr size_t kDefaultBlock = 3136;
constexpr size_t kClosing = 13464;
}  // namespace symbol2d_prefs

const uint8* Get2DPrefs();
int32 Load2DPrefs();
int32 Save2DPrefs();

// The vendor notice the font status compares the font's notice with.
const char* Get2DFontNotice();

// kind 2 warning, 1 information, any other error; shown even while alerts
// are off.
void Show2DAlertKey(const char* key, int16 kind);
void Show2DAlert(const PMString& text, int16 kind);

// Whether the session knows the 2D bar-code font by its PostScript name; its
// family and style, when found.
bool Find2DBarCodeFont(IDocument* document, PMString* family, PMString* style = nullptr);
// -1 not found, -2 found but not right, 0 usable.
void Get2DFontStatus(IDocument* document, int16* fontStatus, int16* documentFontStatus);
int16 Run2DTemplateEditor(const PMString* templateData);

int32 Dispatch2DBarCodeMessage(ModuleMessage* message);
void Start2DBarCodePlugIn();
void Stop2DBarCodePlugIn();
