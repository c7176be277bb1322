#pragma once
// What game code may ask of the pads beyond reading them, answered by the backend that
// opened them (engine/sdl). Main thread only.
#include <cstdint>
#include <string>

class PadDriver {
 public:
  virtual ~PadDriver() = default;
  // Starts a rumble of `ms` milliseconds (strength 0 ... 0xFFFF per motor). False when the
  // pad is gone or has no motors.
  virtual bool Rumble(int padId, uint16_t low, uint16_t high, uint32_t ms) = 0;
  // Adds one mapping line to SDL at once and appends it to the user's mapping file; pads of
  // that GUID are mapped from now on. False with `error` set when SDL refuses the line or
  // the file cannot be written.
  virtual bool AddMapping(const std::string& line, std::string* error) = 0;
  // The mapping line SDL uses for a GUID (empty when it has none).
  virtual std::string MappingForGuid(const std::string& guid) = 0;
};
