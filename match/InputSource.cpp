/*
 * Converts between the text form of a source and its device, code and sign. Parse splits at the
 * first colon and looks the name up in InputNames; ToString builds the text from the same name
 * tables.
 */
#include "match/InputSource.h"

#include <cctype>

#include "engine/input/InputNames.h"

std::optional<InputSource> InputSource::Parse(const std::string& raw) {
  std::size_t a = raw.find_first_not_of(" \t");
  std::size_t b = raw.find_last_not_of(" \t");
  if (a == std::string::npos) return std::nullopt;
  std::string text = raw.substr(a, b - a + 1);
  std::size_t colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  std::string device = text.substr(0, colon);
  std::string name = text.substr(colon + 1);
  for (char& c : device) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name.empty()) return std::nullopt;
  if (device == "key") {
    int sc = InputNames::ScancodeFromName(name);
    if (sc < 0) return std::nullopt;
    return Key(sc);
  }
  if (device != "pad") return std::nullopt;
  // A trailing sign marks an axis direction and is cut off before the lookup: "pad:leftx-" becomes
  // axis leftx with sign -1, while "pad:a" goes on to the buttons.
  char last = name.back();
  if (last == '+' || last == '-') {
    int axis = InputNames::PadAxisFromName(name.substr(0, name.size() - 1));
    if (axis < 0) return std::nullopt;
    return Axis(axis, last == '-' ? -1 : 1);
  }
  int button = InputNames::PadButtonFromName(name);
  if (button < 0) return std::nullopt;
  return Button(button);
}

std::string InputSource::ToString() const {
  switch (kind) {
    // Only an axis writes its sign; Parse needs it to tell an axis from a button.
    case Kind::Key: return "key:" + InputNames::ScancodeName(code);
    case Kind::PadButton: return "pad:" + InputNames::PadButtonName(code);
    case Kind::PadAxis: return "pad:" + InputNames::PadAxisName(code) + (sign < 0 ? "-" : "+");
  }
  return {};
}
