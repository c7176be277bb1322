#include "bus/PktType.h"

namespace {

constexpr PktTypeEntry kTable[] = {
#define BP_PKT_TYPE_ENTRY(name, value) {PKT_TYPE::name, #name},
    BP_PKT_TYPE_LIST(BP_PKT_TYPE_ENTRY)
#undef BP_PKT_TYPE_ENTRY
};
static_assert(std::size(kTable) == kPktTypeCount);

}  // namespace

int PktTypeIndex(PKT_TYPE v) {
  // The table is sorted by value, so a binary search would do; it is short enough that a
  // plain walk is clearer.
  for (size_t i = 0; i < std::size(kTable); ++i) {
    if (kTable[i].value == v) return static_cast<int>(i);
  }
  return -1;
}

std::string_view EnumName(PKT_TYPE v) {
  int i = PktTypeIndex(v);
  return i < 0 ? std::string_view{} : kTable[i].name;
}

std::span<const PktTypeEntry> PktTypeTable() { return kTable; }
