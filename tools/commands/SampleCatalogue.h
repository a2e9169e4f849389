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

// One class file of the sample: the id of its type-object class (EntityClasses.h) and what it
// holds.
struct SampleClassFile {
  std::uint32_t classId = 0;
  std::vector<SampleTypeObject> typeObjects;
};

// The sample's class files, in the order `sample` writes them: pipe, duct, valve and pump types,
// plain type objects, and FcTypeProduct's file without type objects (header only).
std::vector<SampleClassFile> sampleCatalogue();

}  // namespace orv::tool
