/*
 * Drives software joysticks through SDL: Attach registers a device and opens it, Button and Axis
 * write into its state through the open handle, and Detach closes and unregisters it. The pads
 * share one map keyed by name, so Attach must come before the calls that use a name, and SDL's
 * joystick subsystem must be running before that. Each Pad lives on the heap because SDL holds its
 * address for the rumble callback. Failures return false or null, with a message when the caller
 * passed somewhere to put it.
 */
#include "engine/sdl/VirtualPads.h"

#include <cstdlib>

#include <SDL.h>

#include "engine/input/InputNames.h"

namespace {
constexpr int kJoystickAxes = 2;
constexpr int kJoystickButtons = 8;
constexpr int kJoystickHats = 1;

// Takes one to three digits and nothing else, so atoi cannot overflow and signs or spaces are
// refused. With a limit of 8, "7" and "007" give 7, while "8" and "1000" fail. *out may be written
// even on failure, so go by the result.
bool ParseIndex(const std::string& s, int limit, int* out) {
  if (s.empty() || s.size() > 3) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  *out = std::atoi(s.c_str());
  return *out < limit;
}

// Device indexes shift as pads come and go while instance ids stay, so the index is looked up just
// before it is needed.
int DeviceIndexOf(SDL_JoystickID id) {
  for (int i = 0; i < SDL_NumJoysticks(); ++i)
    if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
  return -1;
}
}  // namespace

VirtualPads& VirtualPads::instance() {
  static VirtualPads pads;
  return pads;
}

int VirtualPads::OnRumble(void* userdata, uint16_t low, uint16_t high) {
  // SDL sends a stop (0, 0) when a timed rumble ends: only real rumbles count.
  if (low != 0 || high != 0) ++static_cast<Pad*>(userdata)->rumbles;
  return 0;
}

VirtualPads::Pad* VirtualPads::Get(const std::string& name, std::string* error) {
  auto it = pads.find(name);
  if (it != pads.end()) return it->second.get();
  if (error) *error = "no pad is named " + name;
  return nullptr;
}

bool VirtualPads::Attach(const std::string& name, bool controller, std::string* error) {
  if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0) {
    if (error) *error = "pads are not open";
    return false;
  }
  if (pads.count(name)) {
    if (error) *error = "a pad named " + name + " is attached already";
    return false;
  }
  // Made before the device, since the descriptor takes its address and its name. Moving the
  // unique_ptr into the map later leaves that address unchanged.
  auto pad = std::make_unique<Pad>();
  pad->name = name;
  pad->controller = controller;
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = controller ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN;
  desc.naxes = static_cast<Uint16>(controller ? SDL_CONTROLLER_AXIS_MAX : kJoystickAxes);
  desc.nbuttons = static_cast<Uint16>(controller ? SDL_CONTROLLER_BUTTON_MAX : kJoystickButtons);
  desc.nhats = static_cast<Uint16>(controller ? 0 : kJoystickHats);
  desc.name = pad->name.c_str();
  desc.userdata = pad.get();
  desc.Rumble = &VirtualPads::OnRumble;
  int index = SDL_JoystickAttachVirtualEx(&desc);
  // A device that attached but would not open is detached again, after SDL_GetError is read,
  // because a further SDL call could replace the message.
  if (index < 0 || !(pad->joystick = SDL_JoystickOpen(index))) {
    if (error) *error = std::string("cannot attach a virtual pad: ") + SDL_GetError();
    if (index >= 0) SDL_JoystickDetachVirtual(index);
    return false;
  }
  pads[name] = std::move(pad);
  return true;
}

VirtualPads::Pad* VirtualPads::Part(const std::string& name, const std::string& part, bool axis, int* index,
                                    std::string* error) {
  Pad* p = Get(name, error);
  if (!p) return nullptr;
  // A controller's parts by SDL name, a plain joystick's by number.
  if (p->controller) *index = axis ? InputNames::PadAxisFromName(part) : InputNames::PadButtonFromName(part);
  else if (!ParseIndex(part, axis ? kJoystickAxes : kJoystickButtons, index)) *index = -1;
  if (*index >= 0) return p;
  if (error) *error = std::string(axis ? "no axis " : "no button ") + part + " on " + name;
  return nullptr;
}

bool VirtualPads::Button(const std::string& name, const std::string& button, bool down, std::string* error) {
  int index = -1;
  Pad* p = Part(name, button, false, &index, error);
  if (!p) return false;
  // SDL applies the new state at its next joystick update, which polling events triggers, not at
  // this call.
  SDL_JoystickSetVirtualButton(p->joystick, index, down ? SDL_PRESSED : SDL_RELEASED);
  return true;
}

bool VirtualPads::Axis(const std::string& name, const std::string& axis, int value, std::string* error) {
  int index = -1;
  Pad* p = Part(name, axis, true, &index, error);
  if (!p) return false;
  // Checked before the cast: 32768 would wrap to -32768 as a Sint16.
  if (value < -32768 || value > 32767) {
    if (error) *error = "an axis goes from -32768 to 32767";
    return false;
  }
  SDL_JoystickSetVirtualAxis(p->joystick, index, static_cast<Sint16>(value));
  return true;
}

bool VirtualPads::Detach(const std::string& name, std::string* error) {
  Pad* p = Get(name, error);
  if (!p) return false;
  // The id has to be read while the handle is still open. The Pad is erased last, once SDL can no
  // longer call OnRumble with its address; DetachAll passes the map's own key as the name, so the
  // name must not be used after the erase.
  SDL_JoystickID id = SDL_JoystickInstanceID(p->joystick);
  SDL_JoystickClose(p->joystick);
  int index = DeviceIndexOf(id);
  if (index >= 0) SDL_JoystickDetachVirtual(index);
  pads.erase(name);
  return true;
}

void VirtualPads::DetachAll() {
  while (!pads.empty()) Detach(pads.begin()->first, nullptr);
}

int VirtualPads::RumbleCount(const std::string& name) const {
  auto it = pads.find(name);
  return it == pads.end() ? 0 : it->second->rumbles;
}

int VirtualPads::InstanceId(const std::string& name) const {
  auto it = pads.find(name);
  return it == pads.end() ? -1 : SDL_JoystickInstanceID(it->second->joystick);
}
