// The sample catalogue that `sample` writes: pipe and duct segment types, valve and pump types
// and plain type objects, with property sets shared between them and usage counts above 1. Fixed
// GUIDs and counts, so that a sample is the same on every run (the README shows one). Thread-safe:
// builds new objects.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation_classes/Entities.h"

namespace orv::tool {

struct SampleTypeObject {
  std::shared_ptr<fc::core::kernel::FcTypeObject> typeObject;
  std::uint64_t usages = 1;
};

std::vector<SampleTypeObject> samplePipeSegmentTypes();
std::vector<SampleTypeObject> sampleDuctSegmentTypes();
std::vector<SampleTypeObject> sampleValveTypes();
std::vector<SampleTypeObject> samplePumpTypes();
std::vector<SampleTypeObject> samplePlainTypeObjects();

}  // namespace orv::tool
