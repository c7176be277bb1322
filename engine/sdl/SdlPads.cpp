/*
 * Turns SDL's joystick and controller events into calls on Input's queue and keeps the table of
 * open devices, keyed by SDL instance id. Events arrive through HandleEvent, either from a
 * caller's own loop or from PollPadEvents. Arrivals open a handle and fill its PadInfo, removals
 * close it, and buttons and axes pass through under the same id. Mappings come from the user's
 * file or from AddMapping, and both end in Rescan, which reopens plain joysticks that SDL can now
 * map. The file path, the current backend and the count of open backends are shared by all
 * instances.
 */
#include "engine/sdl/SdlPads.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <SDL.h>

#include "base/Log.h"
#include "engine/input/Input.h"
#include "engine/sdl/VirtualPads.h"

namespace {
// The backend that started last, or null once that one is destroyed; SetUserMappingFile reloads
// mappings through it.
SdlPads* current = nullptr;
int openCount = 0;  // a test may make a second backend for a while

// A function static, so the path can be set before a backend exists and is kept from one backend
// to the next.
std::string& UserFile() {
  static std::string path;
  return path;
}

std::string GuidText(SDL_JoystickGUID guid) {
  char text[64] = {};
  SDL_JoystickGetGUIDString(guid, text, sizeof text);
  return text;
}

struct TypeDescription {
  const char* name;
  PadStyle style;
};

// A type not listed, SDL's unknown type included, falls to the default and gets the Xbox style.
TypeDescription Describe(SDL_GameControllerType type) {
  switch (type) {
    case SDL_CONTROLLER_TYPE_XBOX360: return {"Xbox 360", PadStyle::Xbox};
    case SDL_CONTROLLER_TYPE_XBOXONE: return {"Xbox One", PadStyle::Xbox};
    case SDL_CONTROLLER_TYPE_PS3: return {"PS3", PadStyle::PlayStation};
    case SDL_CONTROLLER_TYPE_PS4: return {"PS4", PadStyle::PlayStation};
    case SDL_CONTROLLER_TYPE_PS5: return {"PS5", PadStyle::PlayStation};
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO: return {"Switch Pro", PadStyle::Nintendo};
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_LEFT: return {"Joy-Con (L)", PadStyle::Nintendo};
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT: return {"Joy-Con (R)", PadStyle::Nintendo};
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR: return {"Joy-Con", PadStyle::Nintendo};
    case SDL_CONTROLLER_TYPE_VIRTUAL: return {"Virtual", PadStyle::Xbox};
    case SDL_CONTROLLER_TYPE_AMAZON_LUNA: return {"Luna", PadStyle::Xbox};
    case SDL_CONTROLLER_TYPE_GOOGLE_STADIA: return {"Stadia", PadStyle::Xbox};
    case SDL_CONTROLLER_TYPE_NVIDIA_SHIELD: return {"Shield", PadStyle::Xbox};
    default: return {"Generic", PadStyle::Xbox};
  }
}

// Rewrites the mapping file with `line` in place of any older line for the same GUID, so
// the file holds one line per pad model. Written beside and renamed over: never torn.
bool StoreLine(const std::string& path, const std::string& line, std::string& error) {
  // The GUID is the text before the first comma. Old lines are matched on the GUID plus that comma
  // at the very start, so a GUID inside a comment line does not count.
  std::string guid = line.substr(0, line.find(','));
  std::vector<std::string> lines;
  if (std::ifstream in(path); in) {
    std::string l;
    while (std::getline(in, l))
      if (l.rfind(guid + ",", 0) != 0) lines.push_back(l);
  }
  lines.push_back(line);
  std::string temp = path + ".tmp";
  {
    // The enclosing block closes the stream before the rename, and the flush makes a full disk
    // show up while the old file is still untouched.
    std::ofstream out(temp, std::ios::trunc);
    for (const std::string& l : lines) out << l << "\n";
    out.flush();
    if (!out) {
      error = "cannot write " + temp;
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    error = "cannot replace " + path + ": " + ec.message();
    // The message is built before this call because remove overwrites ec.
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}
}  // namespace

// When SDL fails to start, started stays false and nothing is registered, so the destructor,
// PollPadEvents and AddMapping return early.
SdlPads::SdlPads() {
  // Jump is the south face button on every family, whatever its label says.
  SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    Log::Error("pads: cannot start SDL's game controllers: {0}", SDL_GetError());
    return;
  }
  started = true;
  ++openCount;
  current = this;
  Input::SetPadDriver(this);
  LoadUserMappings();
}

// Input's driver and current are cleared only if they still point here, so a backend started later
// keeps its place. Each open pad is reported as removed, so that Input does not keep pads whose
// handles are gone.
SdlPads::~SdlPads() {
  if (!started) return;
  if (current == this) current = nullptr;
  if (Input::padDriver() == this) Input::SetPadDriver(nullptr);
  for (const OpenPad& p : open) {
    Input::QueuePadRemoved(p.id);
    if (p.controller) SDL_GameControllerClose(p.controller);
    else if (p.joystick) SDL_JoystickClose(p.joystick);
  }
  open.clear();
  // SDL frees its virtual pads with the subsystem; the script's handles go first.
  if (--openCount == 0) VirtualPads::instance().DetachAll();
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void SdlPads::SetUserMappingFile(const std::string& path) {
  UserFile() = path;
  if (current) current->LoadUserMappings();
}

std::string SdlPads::UserMappingFile() { return UserFile(); }

void SdlPads::LoadUserMappings() {
  const std::string& path = UserFile();
  if (path.empty()) return;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    Log::Info("pads: no mapping file at {0}", path);
    return;
  }
  if (!std::filesystem::is_regular_file(path, ec)) {
    Log::Error("pads: the mapping file {0} cannot be read: not a regular file", path);
    return;
  }
  std::ifstream in(path);
  if (!in) {
    Log::Error("pads: the mapping file {0} cannot be read: {1}", path, std::strerror(errno));
    return;
  }
  // Line by line, so that a line replacing one of SDL's own counts too; lines for other
  // platforms are left out as SDL's own reader does, and lines SDL cannot read are skipped.
  const std::string platform = std::string("platform:") + SDL_GetPlatform() + ",";
  int added = 0, skipped = 0;
  std::string line;
  while (std::getline(in, line)) {
    // A file with Windows line ends leaves a carriage return after getline, which would otherwise
    // become part of the mapping.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // The platform may be the last entry without a closing comma. On Linux a line ending in
    // "platform:Linux" matches "platform:Linux," only with the comma added; a line naming no
    // platform is taken everywhere.
    std::string withComma = line.back() == ',' ? line : line + ",";
    if (withComma.find("platform:") != std::string::npos && withComma.find(platform) == std::string::npos) continue;
    // SDL returns 1 for a new mapping, 0 for a replaced one and -1 for an error, so replacements
    // count as added.
    if (SDL_GameControllerAddMapping(line.c_str()) >= 0) ++added;
    else ++skipped;
  }
  if (skipped > 0) Log::Info("pads: {0} mappings added from {1}; {2} unreadable lines skipped", added, path, skipped);
  else Log::Info("pads: {0} mappings added from {1}", added, path);
  Rescan();
}

// The pointer goes into the vector and is good only until a pad is added or erased.
SdlPads::OpenPad* SdlPads::Find(int id) {
  for (OpenPad& p : open)
    if (p.id == id) return &p;
  return nullptr;
}

void SdlPads::Describe(OpenPad& pad) {
  PadInfo& info = pad.info;
  info.id = pad.id;
  info.guid = GuidText(SDL_JoystickGetGUID(pad.joystick));
  const char* name = pad.controller ? SDL_GameControllerName(pad.controller) : SDL_JoystickName(pad.joystick);
  info.name = name ? name : "?";
  info.mapped = pad.controller != nullptr;
  if (pad.controller) {
    // The leading colons pick the free function; the member of the same name hides it here.
    TypeDescription d = ::Describe(SDL_GameControllerGetType(pad.controller));
    info.typeName = d.name;
    info.style = d.style;
    info.hasRumble = SDL_GameControllerHasRumble(pad.controller) == SDL_TRUE;
  } else {
    info.typeName = "Joystick";
    info.style = PadStyle::Xbox;
    info.hasRumble = SDL_JoystickHasRumble(pad.joystick) == SDL_TRUE;
  }
}

// Takes a device index, which shifts as devices come and go, and turns it at once into the lasting
// instance id. A negative id means the device is already gone.
void SdlPads::OpenDevice(int deviceIndex) {
  int id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  if (id < 0) return;
  OpenPad* known = Find(id);
  // An open device is left alone unless it is a plain joystick that SDL can now map.
  if (known && (known->controller || !SDL_IsGameController(deviceIndex))) return;
  OpenPad pad;
  pad.id = id;
  if (SDL_IsGameController(deviceIndex)) {
    pad.controller = SDL_GameControllerOpen(deviceIndex);
    if (pad.controller) pad.joystick = SDL_GameControllerGetJoystick(pad.controller);
  } else {
    pad.joystick = SDL_JoystickOpen(deviceIndex);
  }
  if (!pad.joystick) {
    Log::Error("pads: cannot open device {0}: {1}", deviceIndex, SDL_GetError());
    return;
  }
  Describe(pad);
  // The new controller is already open when the old joystick handle closes. SDL counts opens per
  // joystick, so the device stays open throughout.
  if (known) {
    // A joystick that has just been mapped: the same id, now a controller.
    SDL_JoystickClose(known->joystick);
    *known = pad;
  } else {
    open.push_back(pad);
  }
  if (pad.info.mapped) {
    Log::Info("pads: {0} connected ({1}, {2})", pad.info.name, pad.info.typeName, pad.info.guid);
  } else {
    Log::Info("pads: {0} has no mapping (GUID {1}); it can be mapped in the controls view", pad.info.name,
              pad.info.guid);
  }
  Input::QueuePadAdded(pad.info);
}

// SDL reports a controller's removal both as a joystick and as a controller; the second report
// finds no entry and does nothing.
void SdlPads::Close(int id) {
  OpenPad* p = Find(id);
  if (!p) return;
  Log::Info("pads: {0} disconnected", p->info.name);
  // A controller owns its joystick, so just one of the two handles is closed.
  if (p->controller) SDL_GameControllerClose(p->controller);
  else SDL_JoystickClose(p->joystick);
  std::erase_if(open, [id](const OpenPad& q) { return q.id == id; });
  Input::QueuePadRemoved(id);
}

void SdlPads::Rescan() {
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    OpenPad* p = Find(SDL_JoystickGetDeviceInstanceID(i));
    if (p && !p->controller && SDL_IsGameController(i)) OpenDevice(i);
  }
}

// The number in an event is a device index for arrivals and an instance id for the rest.
bool SdlPads::HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
      OpenDevice(e.cdevice.which);  // a device index
      return true;
    case SDL_JOYDEVICEADDED:
      // Devices SDL can map come again as controllers; the others are listed as they are.
      if (!SDL_IsGameController(e.jdevice.which)) OpenDevice(e.jdevice.which);
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_JOYDEVICEREMOVED:
      Close(e.type == SDL_JOYDEVICEREMOVED ? e.jdevice.which : e.cdevice.which);  // an instance id
      return true;
    case SDL_CONTROLLERDEVICEREMAPPED:
      if (OpenPad* p = Find(e.cdevice.which)) {
        Describe(*p);
        Input::QueuePadAdded(p->info);
      }
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      Input::QueuePadButton(e.cbutton.which, e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN);
      return true;
    case SDL_CONTROLLERAXISMOTION: Input::QueuePadAxis(e.caxis.which, e.caxis.axis, e.caxis.value); return true;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      // A mapped pad also sends raw joystick events. They are dropped here, since its controller
      // events already carry the same press.
      if (OpenPad* p = Find(e.jbutton.which); p && !p->controller)
        Input::QueueJoyButton(p->id, e.jbutton.button, e.type == SDL_JOYBUTTONDOWN);
      return true;
    case SDL_JOYAXISMOTION:
      if (OpenPad* p = Find(e.jaxis.which); p && !p->controller)
        Input::QueueJoyAxis(p->id, e.jaxis.axis, e.jaxis.value);
      return true;
    case SDL_JOYHATMOTION:
      if (OpenPad* p = Find(e.jhat.which); p && !p->controller) Input::QueueJoyHat(p->id, e.jhat.hat, e.jhat.value);
      return true;
    // Other joystick and controller events are claimed too, so the caller does not look at them
    // further.
    default: return e.type >= SDL_JOYAXISMOTION && e.type < SDL_FINGERDOWN;
  }
}

// SDL_PeepEvents does not gather events itself, hence the pump first. Its range includes both
// ends, so the last type is one below SDL_FINGERDOWN; events outside the range stay queued.
void SdlPads::PollPadEvents() {
  if (!started) return;
  SDL_PumpEvents();
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_JOYAXISMOTION, SDL_FINGERDOWN - 1) > 0) HandleEvent(e);
}

bool SdlPads::Rumble(int padId, uint16_t low, uint16_t high, uint32_t ms) {
  OpenPad* p = Find(padId);
  if (!p || !p->info.hasRumble) return false;
  int r = p->controller ? SDL_GameControllerRumble(p->controller, low, high, ms)
                        : SDL_JoystickRumble(p->joystick, low, high, ms);
  return r == 0;
}

// SDL takes the mapping first and the file comes second. If storing fails the result is false, yet
// the mapping works for this run and Rescan still applies it.
bool SdlPads::AddMapping(const std::string& line, std::string& error) {
  if (!started) {
    error = "no pads are open";
    return false;
  }
  if (SDL_GameControllerAddMapping(line.c_str()) < 0) {
    error = SDL_GetError();
    return false;
  }
  bool stored = true;
  if (!UserFile().empty()) stored = StoreLine(UserFile(), line, error);
  if (stored) Log::Info("pads: mapping stored for {0}", line.substr(0, line.find(',')));
  else Log::Error("pads: the mapping is in use but not stored: {0}", error);
  Rescan();
  return stored;
}

// SDL allocates the text, so it is copied and freed here; an unknown GUID gives an empty string.
std::string SdlPads::MappingForGuid(const std::string& guid) {
  char* m = SDL_GameControllerMappingForGUID(SDL_JoystickGetGUIDFromString(guid.c_str()));
  if (!m) return {};
  std::string line = m;
  SDL_free(m);
  return line;
}
