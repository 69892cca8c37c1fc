// The 2D bar-code query of a frame (see BarcodeFrames.h).
#include "engine/reports/BarcodeFrames.h"

#include <cstring>
#include <string>

#include "engine/requests/RequestWrappers.h"
#include "platform/mac/MacMemory.h"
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

int16 Make2DBarCodeEPSForFrame(IDataBase* db, UID frame, int16 wantPath, int32 documentFlag, Ptr* data,
                               int32* length, bool* made, char* flag, int16 status)
{
    if (status != 0)
        return status;
    if (made)
        *made = false;
    if (flag)
        *flag = 0;
    if (!data)
        return status;
    uint8 hasSettings = 0;
    uint8 second = 0;
    int32 version = 0;
    IDFile eps;
    const int16 answer = RequestMake2DBarCodeEPS(UIDRef(db, frame), wantPath ? 1 : 0, documentFlag ? 1 : 0,
                                                 *data, length, &hasSettings, &eps, &version, &second);
    if (made)
        *made = hasSettings != 0;
    if (flag)
        *flag = char(second);
    // A bar-code frame whose EPS could not be written keeps its data and the
    // step fails, so that no missing or empty file is placed.
    if (hasSettings && wantPath && answer != 0)
        return answer;
    if (hasSettings && wantPath) {
        const std::string& path = eps.GetPath();
        if (*data)
            DisposePtr(*data);
        *data = NewPtr(Size(path.size() + 1));
        if (*data)
            std::memcpy(*data, path.c_str(), path.size() + 1);
        if (length)
            *length = *data ? int32(path.size()) : 0;
    }
    return status;
}
