// A locked document layer unlocked for the length of one walk over it, and
// locked again however that walk ends (each step a host lock-layer command).
#pragma once

#include "platform/sdk/K2Types.h"

class IDataBase;

class LayerUnlock {
public:
    LayerUnlock(IDataBase* db, UID layer);
    ~LayerUnlock();
    LayerUnlock(const LayerUnlock&) = delete;
    LayerUnlock& operator=(const LayerUnlock&) = delete;

private:
    IDataBase* fDB;
    UID fLayer;
    bool fUnlocked = false;
};
