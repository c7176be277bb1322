#pragma once
// Pads that exist only in software (SDL's virtual joysticks), for the script runner and the
// tests: they reach the game exactly as a plugged-in pad does, through SDL's hot-plug and
// event queue. A "controller" has every controller button and axis and SDL's own mapping
// for them; a "joystick" has 2 axes, 8 buttons and a hat and no mapping at all. Each counts
// the rumbles asked of it. Needs an open SdlPads (a backend). Main thread only.
#include <map>
#include <memory>
#include <string>

struct _SDL_Joystick;

class VirtualPads {
 public:
  static VirtualPads& instance();

  // Each returns false with `error` set when it cannot (an unknown name, a bad button).
  bool Attach(const std::string& name, bool controller, std::string* error);
  // A controller's button by SDL name ("a", "dpleft"); a joystick's by number ("0").
  bool Button(const std::string& name, const std::string& button, bool down, std::string* error);
  // A controller's axis by SDL name ("leftx"); a joystick's by number. -32768 ... 32767.
  bool Axis(const std::string& name, const std::string& axis, int value, std::string* error);
  bool Detach(const std::string& name, std::string* error);
  void DetachAll();

  bool Has(const std::string& name) const { return pads.count(name) > 0; }
  int RumbleCount(const std::string& name) const;
  // The SDL instance id of a pad (-1 when there is none of that name).
  int InstanceId(const std::string& name) const;

 private:
  struct Pad {
    _SDL_Joystick* joystick = nullptr;
    bool controller = true;
    std::string name;
    int rumbles = 0;
  };
  static int OnRumble(void* userdata, uint16_t low, uint16_t high);
  Pad* Get(const std::string& name, std::string* error);
  // The pad and the index of one of its buttons or axes; null when either is unknown.
  Pad* Part(const std::string& name, const std::string& part, bool axis, int* index, std::string* error);

  std::map<std::string, std::unique_ptr<Pad>> pads;
};
