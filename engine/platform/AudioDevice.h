#pragma once
// The sound output: SDL_mixer on SDL's audio subsystem. Clips are WAV files, loaded once per
// path and kept until the device closes; one music track loops on its own channel. Without
// a device (none on the machine, or never opened) every call does nothing, so the game runs
// silent. Thread-safe: a clip may be asked for from the thread that steps the world.
#include <map>
#include <mutex>
#include <string>

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

class AudioDevice {
 public:
  AudioDevice() = default;
  ~AudioDevice() { Close(); }
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  // Opens the output with SDL's audio driver `driver` (empty: SDL's own choice). The
  // "disk" driver writes the mixed output, 44100 Hz stereo signed 16-bit samples, to
  // `diskFile` as it plays. False, with the reason in `error`, when no device opens.
  bool Open(const std::string& driver, const std::string& diskFile, std::string& error);
  void Close();
  bool IsOpen() const;

  // Plays the clip at `path` once, at `volume` 0 ... 1. False when the file cannot be
  // loaded (its error logged once per path) or no channel is free.
  bool PlayClip(const std::string& path, float volume);
  // Loops the music at `path`; replaces a playing one.
  bool PlayMusic(const std::string& path, float volume);
  void SetMusicVolume(float volume);
  void StopMusic();
  bool IsMusicPlaying() const;

 private:
  Mix_Chunk* Chunk(const std::string& path);

  mutable std::mutex lock;  // a leaf lock
  bool open = false;
  bool subsystemStarted = false;
  std::map<std::string, Mix_Chunk*> chunks;
  Mix_Music* music = nullptr;
  std::string musicPath;
};
