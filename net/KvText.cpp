/*
 * Walks the text once by index, cutting each line out as a view and copying only accepted keys and
 * values into the map.
 */
#include "net/KvText.h"

#include "base/Log.h"

std::map<std::string, std::string> KvText::Parse(std::string_view text) {
  std::map<std::string, std::string> values;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Without a further line feed end is text.size(), so start becomes size + 1 and ends the loop.
    start = end + 1;
    if (line.empty()) continue;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon == line.size() - 1) {
      Log::Err("parse update kv err:{0}", line);
      continue;
    }
    // "a:b:c" gives key "a" and value "b:c".
    values[std::string(line.substr(0, colon))] = std::string(line.substr(colon + 1));
  }
  return values;
}
