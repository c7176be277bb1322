#pragma once
// The game pads, through SDL's GameController API; both backends own one.
//
// At start SDL's own mappings are in place (plus SDL_GAMECONTROLLERCONFIG and
// SDL_GAMECONTROLLERCONFIG_FILE, which SDL reads itself); then the user's mapping file
// (gamecontrollerdb.txt in the config folder) is added over them when it is there. How many
// lines it added, or that it is missing or unreadable, is one log line; lines SDL cannot
// read are skipped by SDL.
//
// Pads come and go at any time: a device SDL can map is opened as a controller, one it
// cannot is opened as a plain joystick and listed as unmapped with its GUID, never ignored.
// Their events go to Input by instance id. Button labels are off, so button "a" is the south
// face button on every pad family. Main thread only.
#include <string>
#include <vector>

#include "engine/input/PadDriver.h"
#include "engine/input/PadInfo.h"

union SDL_Event;
struct _SDL_GameController;
struct _SDL_Joystick;

class SdlPads : public PadDriver {
 public:
  SdlPads();
  ~SdlPads() override;
  SdlPads(const SdlPads&) = delete;
  SdlPads& operator=(const SdlPads&) = delete;

  // The user's mapping file; when pads are open it is read at once, else when they open.
  static void SetUserMappingFile(const std::string& path);
  static std::string UserMappingFile();

  // Handles one SDL event; true when it was a pad's.
  bool HandleEvent(const SDL_Event& event);
  // Takes only the pads' events out of SDL's queue (the headless backend has no other).
  void PollPadEvents();

  bool Rumble(int padId, uint16_t low, uint16_t high, uint32_t ms) override;
  bool AddMapping(const std::string& line, std::string* error) override;
  std::string MappingForGuid(const std::string& guid) override;

  bool isStarted() const { return started; }

 private:
  struct OpenPad {
    int id = -1;
    _SDL_GameController* controller = nullptr;  // null for an unmapped joystick
    _SDL_Joystick* joystick = nullptr;
    PadInfo info;
  };

  void LoadUserMappings();
  void OpenDevice(int deviceIndex);
  void Close(int id);
  // Unmapped joysticks that SDL can map now (a mapping was added) are opened again as
  // controllers.
  void Rescan();
  void Describe(OpenPad& pad);
  OpenPad* Find(int id);

  bool started = false;
  std::vector<OpenPad> open;
};
