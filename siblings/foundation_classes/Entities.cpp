// The destructors are the classes' key functions: defining them here gives every entity class one
// vtable and one type_info, in this library, so that dynamic casts work across shared libraries.
#include "foundation_classes/Entities.h"

namespace orv::fc {
FcBase::~FcBase() = default;
}  // namespace orv::fc

namespace orv::fc::core::kernel {
FcPropertySet::~FcPropertySet() = default;
FcTypeObject::~FcTypeObject() = default;
FcTypeProduct::~FcTypeProduct() = default;
FcPipeSegmentType::~FcPipeSegmentType() = default;
FcDuctSegmentType::~FcDuctSegmentType() = default;
FcProjectLibrary::~FcProjectLibrary() = default;
}  // namespace orv::fc::core::kernel
