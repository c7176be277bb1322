/*
 * Turns an event value into its name by indexing a table expanded from the same list that numbers
 * the enum, so the two cannot drift apart.
 */
#include "bus/BusEvents.h"

#include <array>

namespace {

// Looks a value up in a dense name table starting at 0.
template <size_t N>
std::string_view Lookup(const std::array<std::string_view, N>& names, int v) {
  if (v < 0 || static_cast<size_t>(v) >= N) return {};
  return names[static_cast<size_t>(v)];
}

}  // namespace

// The trailing comma lets a list expand straight into the array's braces.
#define BP_BUS_EVENT_NAME(name) std::string_view{#name},
#define BP_BUS_EVENT_NAMES(Enum, LIST)                          \
  std::string_view EnumName(Enum v) {                           \
    static constexpr std::array names{LIST(BP_BUS_EVENT_NAME)}; \
    return Lookup(names, static_cast<int>(v));                  \
  }
BP_BUS_EVENT_ENUMS(BP_BUS_EVENT_NAMES)
#undef BP_BUS_EVENT_NAMES
#undef BP_BUS_EVENT_NAME
