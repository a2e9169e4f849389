// Export control of the OrvTypeObjectAdmin shared library, built with hidden visibility.
//
// ORV_TYPE_ADMIN_EXPORT marks what clients link against; ORV_TYPE_ADMIN_NO_EXPORT keeps a member of
// an exported class (an internal step) out of the dynamic symbol table.
#pragma once

#if defined(_WIN32)
#if defined(ORV_TYPE_ADMIN_BUILDING)
#define ORV_TYPE_ADMIN_EXPORT __declspec(dllexport)
#else
#define ORV_TYPE_ADMIN_EXPORT __declspec(dllimport)
#endif
#define ORV_TYPE_ADMIN_NO_EXPORT
#else
#define ORV_TYPE_ADMIN_EXPORT __attribute__((visibility("default")))
#define ORV_TYPE_ADMIN_NO_EXPORT __attribute__((visibility("hidden")))
#endif
