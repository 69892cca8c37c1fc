// The 2D bar-code query of a frame (see BarcodeFrames.h).
#include "engine/reports/BarcodeFrames.h"

#include "engine/requests/RequestWrappers.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/UIDRef.h"

bool Query2DBarCodeOfFrame(IDataBase* db, UID frame, int32* settingsVersion, char* flag)
{
    if (flag)
        *flag = 0;
    if (!db || frame == kInvalidUID)
        return false;
    uint8 made = 0;
    uint8 second = 0;
    IDFile unused;   // the query form writes no file
    RequestMake2DBarCodeEPS(UIDRef(db, frame), 0, 0, nullptr, nullptr, &made, &unused, settingsVersion, &second);
    if (flag)
        *flag = char(second);
    return made != 0;
}
