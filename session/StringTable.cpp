/*
 * Parses the text asset into a map on first use and answers lookups from it. Init merely forces
 * that first use early; Get does the same by itself if Init was never called.
 */
#include "session/StringTable.h"

#include "engine/scene/Resources.h"

StringTable::Dict StringTable::Parse(std::string_view text) {
  Dict dict;
  size_t start = 0;
  while (start <= text.size()) {
    // The last line may lack a line feed: for "a=1" the end becomes 3 and the next start 4, past
    // the size, which stops the loop.
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.substr(0, 2) == "//") continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    dict[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
  }
  return dict;
}

const StringTable::Dict& StringTable::Table() {
  // Built once per process. A failed read is kept too, as an empty table, and is not tried again.
  static const Dict table = [] {
    std::optional<std::string> text = Resources::LoadText("StringTable");
    if (!text) {
      Log::Err("StringTable: the text asset StringTable cannot be read");
      return Dict{};
    }
    Dict dict = Parse(*text);
    Log::Info("init stringDict:{0}", dict.size());
    for (const auto& [k, v] : dict) Log::Info("k:{0},v:{1}", k, v);
    return dict;
  }();
  return table;
}

void StringTable::Init() { Table(); }

std::string StringTable::Get(std::string_view key) {
  const Dict& table = Table();
  auto it = table.find(std::string(key));
  if (it == table.end()) {
    Log::Err("StringTableGet Err,key:{0}", key);
    return {};
  }
  return it->second;
}
