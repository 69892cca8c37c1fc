// The walk the PPML and VPS job-file writers make over the placements of
// one output file (PageObjects.h): the object-file table in file order,
// nested as the job file nests it, a record's document around its pages,
// a page around its placements. The writer's hooks write what opens and
// closes each; a record closes its page first. A placement without an object
// file (a repeat the analysis could not match) is left out.
//
// The walk stops at the first placement after the writer failed
// (JobFileWriter::Result), and then leaves the last record open.
#pragma once

#include <functional>

#include "drivers/reuse/PageObjects.h"

class JobFileWriter;

struct PlacementHooks {
    std::function<void(const PageEntry& page)> openRecord;
    std::function<void(const PageEntry& page)> openPage;
    std::function<void(const ObjectFileEntry& placement)> place;
    std::function<void()> closePage;
    std::function<void()> closeRecord;
};

void WalkPlacements(const JobFileWriter& w, const PlacementHooks& hooks);
