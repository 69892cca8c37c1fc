// Asset names given as web addresses (see HttpAssets.h).
#include "engine/reports/HttpAssets.h"

int16 FetchHTTPAsset(IDataBase* /*document*/, const char* /*name*/, int16 /*nameEncoding*/, int32 /*unused*/,
                     bool /*useRegistry*/, int32 /*download*/, bool* /*handled*/, char* /*path*/,
                     bool* /*available*/, int32* /*fileType*/, assetStatusRec* /*status*/, uint32* /*index*/,
                     int16 statusIn)
{
    // Without the download there is no local copy to hand back: the name is
    // left to the file search.
    return statusIn;
}
