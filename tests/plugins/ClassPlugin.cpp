// A module that defines one class, built twice under different names (ORV_PLUGIN_NAMESPACE,
// ORV_PLUGIN_CLASS; names of equal length, so both builds lay out alike and the second one,
// loaded where the first was unloaded, tends to put its type_info at the first one's address).
//
// The class has a key function (its destructor, defined here), so its type_info is an ordinary
// symbol of this module: a type_info of a class without one would be a unique symbol, which keeps
// the module from ever being unloaded.
#include <typeinfo>

namespace ORV_PLUGIN_NAMESPACE {
struct ORV_PLUGIN_CLASS {
  virtual ~ORV_PLUGIN_CLASS();
};
ORV_PLUGIN_CLASS::~ORV_PLUGIN_CLASS() = default;
}  // namespace ORV_PLUGIN_NAMESPACE

extern "C" __attribute__((visibility("default"))) std::type_info const* orvPluginType() {
  return &typeid(ORV_PLUGIN_NAMESPACE::ORV_PLUGIN_CLASS);
}
