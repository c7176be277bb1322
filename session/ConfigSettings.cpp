/*
 * Turns settings given as text into typed static values, and some of them back into text. Set
 * picks a checker by name; the checker writes its target only once the whole text has passed, and
 * otherwise leaves it alone and fills the error sentence. Apply feeds Set a list of pairs and
 * remembers which names took effect. Sound, view and similar presentation settings take a second
 * step, after which the onChanged listener is told, while Reset restores the defaults and then
 * announces the whole list of names.
 */
#include "session/ConfigSettings.h"

#include <charconv>
#include <cstdint>

namespace {

// The cast to unsigned matters where char is signed: a UTF-8 byte such as 0xC3 would be negative
// there, count as below 0x20 and come out as '?'.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Control characters are shown as '?', so that the message stays one printable line.
    out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
  }
  return out + "\"";
}

// Ten characters at most, so the largest value is 9999999999, which fits a long long but not an
// int: callers must check the range before they narrow it. A minus sign is accepted here and left
// for those range checks to refuse.
std::optional<long long> Integer(std::string_view text) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  long long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Parsing stops at the first character that is no digit, so "80x" yields 80 without an error
  // code; only the comparison of the end pointer refuses it.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// Stricter than Quoted: a space counts as unprintable here. Bytes from 0x80 up pass, and so does
// an empty text, so a caller that needs content has to check for it.
bool Printable(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  return true;
}

// http:// or https:// (the scheme in any case), then a host, no blanks or control characters.
bool HttpUrl(std::string_view text) {
  // Folds ASCII letters only, so the result does not depend on the locale.
  auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return out;
  };
  size_t sep = text.find("://");
  if (sep == std::string_view::npos) return false;
  std::string scheme = lower(text.substr(0, sep));
  if (scheme != "http" && scheme != "https") return false;
  std::string_view rest = text.substr(sep + 3);
  if (rest.empty() || rest.front() == '/' || rest.front() == ':') return false;
  return Printable(text);
}

bool Port(std::string_view name, std::string_view value, int& out, std::string& error) {
  auto v = Integer(value);
  // Compared as a long long, before the cast: 65536 is refused here and can't wrap into a smaller
  // number.
  if (!v || *v < 1 || *v > 65535) {
    error = std::string(name) + " must be a port from 1 to 65535, got " + Quoted(value);
    return false;
  }
  out = static_cast<int>(*v);
  return true;
}

bool Url(std::string_view name, std::string_view value, std::string& out, std::string& error) {
  if (!HttpUrl(value)) {
    error = std::string(name) + " must be an http or https URL, got " + Quoted(value);
    return false;
  }
  out = std::string(value);
  return true;
}

// The target is an optional so that a given "0" (holding false) stays distinct from a flag never
// given (holding nothing).
bool Flag(std::string_view name, std::string_view value, std::optional<bool>& out, std::string& error) {
  if (value != "0" && value != "1") {
    error = std::string(name) + " must be 0 or 1, got " + Quoted(value);
    return false;
  }
  out = value == "1";
  return true;
}

bool Address(std::string_view name, std::string_view value, std::string& out, std::string& error) {
  if (!Printable(value)) {
    error = std::string(name) + " must be a host name or address without blanks, got " + Quoted(value);
    return false;
  }
  out = std::string(value);
  return true;
}

// Both ends are allowed: with 0 and 100, "100" is stored and "101" or "-1" is refused.
bool Range(std::string_view name, std::string_view value, int lo, int hi, int& out, std::string& error) {
  auto v = Integer(value);
  if (!v || *v < lo || *v > hi) {
    error = std::string(name) + " must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
            ", got " + Quoted(value);
    return false;
  }
  out = static_cast<int>(*v);
  return true;
}

// The match is exact and case-sensitive, so "Off" is refused where "off" is a choice.
bool OneOf(std::string_view name, std::string_view value, const std::vector<std::string_view>& choices,
           std::string& out, std::string& error) {
  for (std::string_view c : choices) {
    if (value == c) {
      out = std::string(value);
      return true;
    }
  }
  error = std::string(name) + " must be one of";
  // A space goes before the first choice and a bar before the others, giving "must be one of
  // auto|on|off".
  for (size_t i = 0; i < choices.size(); ++i) error += (i ? "|" : " ") + std::string(choices[i]);
  error += ", got " + Quoted(value);
  return false;
}

// False has two meanings, and `known` tells them apart: true means the name matched but its value
// was refused, with `error` filled; false means no name matched and `error` is untouched, so Set
// can write its own.
bool SetPresentation(std::string_view name, std::string_view value, std::string& error, bool& known) {
  known = true;
  if (name == "SOUND_VOLUME") return Range(name, value, 0, 100, ConfigSettings::SOUND_VOLUME, error);
  if (name == "MUSIC_VOLUME") return Range(name, value, 0, 100, ConfigSettings::MUSIC_VOLUME, error);
  if (name == "RED_LIGHT_WARN_SECONDS") return Range(name, value, 0, 60, ConfigSettings::RED_LIGHT_WARN_SECONDS, error);
  if (name == "RENDER_SMOOTHING")
    return OneOf(name, value, {"off", "extrapolate", "interpolate"}, ConfigSettings::RENDER_SMOOTHING, error);
  if (name == "TOUCH_PAD") return OneOf(name, value, {"auto", "on", "off"}, ConfigSettings::TOUCH_PAD, error);
  if (name == "AUDIO_DUMP") {
    // A zero byte is refused because a path passed on as a C string would end there.
    if (value.empty() || value.find('\0') != std::string_view::npos) {
      error = "AUDIO_DUMP must be a file path, got " + Quoted(value);
      return false;
    }
    ConfigSettings::AUDIO_DUMP = std::string(value);
    return true;
  }
  known = false;
  return false;
}

}  // namespace

// Built once and handed out by reference; the views stay valid because they point at string
// literals. Nothing ties this list to the comparisons in Set, so a new setting has to be added in
// both places, and in Get if it is to be read back as text.
const std::vector<std::string_view>& ConfigSettings::Names() {
  static const std::vector<std::string_view> names = {"VERSION_CHECK_URL",
                                                      "REPORT_URL",
                                                      "WEB_URL",
                                                      "PAY",
                                                      "GAME_SVR_ADDR",
                                                      "RELAY_SVR_ADDR",
                                                      "GAME_SVR_PORT",
                                                      "RELAY_SVR_PORT",
                                                      "PING_PORT",
                                                      "DEBUG_STAGE_ID",
                                                      "DEBUG_PLAYER2",
                                                      "DEBUG_IGNORE_RED_LIGHT",
                                                      "RELAY_REJOIN_SECONDS",
                                                      "LANGUAGE",
                                                      "FULL_SCREEN",
                                                      "SOUND_VOLUME",
                                                      "MUSIC_VOLUME",
                                                      "RED_LIGHT_WARN_SECONDS",
                                                      "RENDER_SMOOTHING",
                                                      "TOUCH_PAD",
                                                      "AUDIO_DUMP"};
  return names;
}

// Settings matched before SetPresentation return directly, so onChanged is not called for them.
bool ConfigSettings::Set(std::string_view name, std::string_view value, std::string& error) {
  if (name == "VERSION_CHECK_URL") return Url(name, value, VERSION_CHECK_URL, error);
  if (name == "REPORT_URL") return Url(name, value, REPORT_URL, error);
  if (name == "WEB_URL") return Url(name, value, WEB_URL, error);
  if (name == "PAY") return Url(name, value, PAY, error);
  if (name == "GAME_SVR_ADDR") return Address(name, value, GAME_SVR_ADDR, error);
  if (name == "RELAY_SVR_ADDR") return Address(name, value, RELAY_SVR_ADDR, error);
  if (name == "GAME_SVR_PORT") return Port(name, value, GAME_SVR_PORT, error);
  if (name == "RELAY_SVR_PORT") return Port(name, value, RELAY_SVR_PORT, error);
  if (name == "PING_PORT") return Port(name, value, PING_PORT, error);
  if (name == "DEBUG_PLAYER2") return Flag(name, value, DEBUG_PLAYER2, error);
  if (name == "DEBUG_IGNORE_RED_LIGHT") return Flag(name, value, DEBUG_IGNORE_RED_LIGHT, error);
  if (name == "DEBUG_STAGE_ID") {
    auto v = Integer(value);
    // Ten digits can exceed an int, so the upper bound must hold before the cast: 2147483647 is
    // stored, 2147483648 is refused.
    if (!v || *v < 0 || *v > INT32_MAX) {
      error = "DEBUG_STAGE_ID must be a level number from 0, got " + Quoted(value);
      return false;
    }
    DEBUG_STAGE_ID = static_cast<int>(*v);
    return true;
  }
  if (name == "RELAY_REJOIN_SECONDS") {
    auto v = Integer(value);
    if (!v || *v < 0 || *v > 600) {
      error = "RELAY_REJOIN_SECONDS must be a number of seconds from 0 to 600, got " + Quoted(value);
      return false;
    }
    RELAY_REJOIN_SECONDS = static_cast<int>(*v);
    return true;
  }
  if (name == "LANGUAGE") {
    if (value != "zh" && value != "en") {
      error = "LANGUAGE must be zh or en, got " + Quoted(value);
      return false;
    }
    LANGUAGE = std::string(value);
    return true;
  }
  if (name == "FULL_SCREEN") {
    // Flag writes an optional while FULL_SCREEN is a plain bool, hence the local; it surely holds
    // a value once Flag has returned true.
    std::optional<bool> on;
    if (!Flag(name, value, on, error)) return false;
    FULL_SCREEN = *on;
    return true;
  }
  bool known = false;
  if (SetPresentation(name, value, error, known)) {
    // Called after the new value is in place, so a listener can read it; setting the same value
    // again calls it too.
    if (onChanged) onChanged(name);
    return true;
  }
  // The checker has already explained the bad value; going on would replace that sentence with
  // "unknown setting".
  if (known) return false;
  error = "unknown setting " + Quoted(name);
  return false;
}

// Pairs before a bad one stay applied and recorded; nothing is rolled back. If a name comes twice,
// the later value wins and the name is recorded twice.
bool ConfigSettings::Apply(const std::vector<std::pair<std::string, std::string>>& pairs, std::string& error) {
  for (const auto& [name, value] : pairs) {
    if (!Set(name, value, error)) return false;
    commandLineNames.push_back(name);
  }
  return true;
}

// Numbers and flags come back in the form the checkers accept, such as "1" for a full screen. An
// empty result isn't proof of an unknown name: AUDIO_DUMP gives it by default.
std::string ConfigSettings::Get(std::string_view name) {
  if (name == "RELAY_REJOIN_SECONDS") return std::to_string(RELAY_REJOIN_SECONDS);
  if (name == "LANGUAGE") return LANGUAGE;
  if (name == "FULL_SCREEN") return FULL_SCREEN ? "1" : "0";
  if (name == "SOUND_VOLUME") return std::to_string(SOUND_VOLUME);
  if (name == "MUSIC_VOLUME") return std::to_string(MUSIC_VOLUME);
  if (name == "RED_LIGHT_WARN_SECONDS") return std::to_string(RED_LIGHT_WARN_SECONDS);
  if (name == "RENDER_SMOOTHING") return RENDER_SMOOTHING;
  if (name == "TOUCH_PAD") return TOUCH_PAD;
  if (name == "AUDIO_DUMP") return AUDIO_DUMP;
  return {};
}

void ConfigSettings::Reset() {
  VERSION_CHECK_URL = kVersionCheckUrl;
  REPORT_URL = kReportUrl;
  WEB_URL = kWebUrl;
  PAY = kPayUrl;
  GAME_SVR_ADDR.clear();
  RELAY_SVR_ADDR.clear();
  GAME_SVR_PORT = kGameSvrPort;
  RELAY_SVR_PORT = kRelaySvrPort;
  PING_PORT = kPingPort;
  // Emptied, not set to false or 0, so that the scene's own values count again.
  DEBUG_STAGE_ID.reset();
  DEBUG_PLAYER2.reset();
  DEBUG_IGNORE_RED_LIGHT.reset();
  RELAY_REJOIN_SECONDS = kRelayRejoinSeconds;
  LANGUAGE = kLanguage;
  FULL_SCREEN = false;
  // Without this, names from an earlier Apply would go on counting as given on the command line.
  commandLineNames.clear();
  SOUND_VOLUME = kSoundVolume;
  MUSIC_VOLUME = kMusicVolume;
  RED_LIGHT_WARN_SECONDS = kRedLightWarnSeconds;
  RENDER_SMOOTHING = "extrapolate";
  TOUCH_PAD = "auto";
  AUDIO_DUMP.clear();
  // Runs last, so a listener that reads several settings finds them all at their defaults. The
  // listener itself is kept.
  if (onChanged)
    for (std::string_view name : Names()) onChanged(name);
}
