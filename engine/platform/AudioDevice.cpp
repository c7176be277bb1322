/*
 * Plays sound clips and one looping music track through SDL_mixer. Open starts SDL's audio
 * subsystem and then the mixer, and Close undoes both in reverse. Clips are cached by path until
 * Close, while only the latest music is kept loaded. One mutex covers the flags, the cache and the
 * mixer calls, and the playing methods return early while the device is not open.
 */
#include "engine/platform/AudioDevice.h"

#include <cmath>

#include <SDL.h>
#include <SDL_mixer.h>

#include "base/Log.h"

namespace {
constexpr int kRate = 44100;
constexpr int kChannels = 2;
// About 12 ms a buffer: a jump is heard with the frame that shows it.
constexpr int kChunkSamples = 512;
// How many clips can sound at once, unlike kChannels, which is stereo output. With all 16 busy,
// PlayClip returns false.
constexpr int kMixChannels = 16;

// Maps 0 ... 1 to SDL_mixer's 0 ... 128, so 0.3 gives 38.4 and rounds to 38. The negated test also
// sends NaN to 0.
int MixVolume(float volume) {
  if (!(volume > 0.0f)) return 0;
  if (volume >= 1.0f) return MIX_MAX_VOLUME;
  return static_cast<int>(std::lround(volume * MIX_MAX_VOLUME));
}
}  // namespace

// When already open, the arguments are ignored and true is returned. After a failure both flags
// are false, so Open can be tried again.
bool AudioDevice::Open(const std::string& driver, const std::string& diskFile, std::string& error) {
  std::lock_guard guard(lock);
  if (open) return true;
  // SDL reads both when its audio subsystem starts.
  if (!driver.empty()) SDL_setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
  // The last argument, 1, replaces a value already in the environment; an empty parameter leaves
  // it alone.
  if (!diskFile.empty()) SDL_setenv("SDL_DISKAUDIOFILE", diskFile.c_str(), 1);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return false;
  }
  subsystemStarted = true;
  if (Mix_OpenAudio(kRate, AUDIO_S16SYS, kChannels, kChunkSamples) != 0) {
    error = Mix_GetError();
    // Balances the SDL_InitSubSystem above, since SDL counts starts and stops.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystemStarted = false;
    return false;
  }
  Mix_AllocateChannels(kMixChannels);
  open = true;
  return true;
}

// Playback is halted before its data is freed, and the data is freed before the mixer closes. The
// flags are cleared, so a second call, such as the destructor's, does nothing.
void AudioDevice::Close() {
  std::lock_guard guard(lock);
  if (open) {
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    if (music) Mix_FreeMusic(music);
    music = nullptr;
    musicPath.clear();
    for (auto& [path, chunk] : chunks)
      if (chunk) Mix_FreeChunk(chunk);
    chunks.clear();
    Mix_CloseAudio();
    open = false;
  }
  if (subsystemStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  subsystemStarted = false;
}

bool AudioDevice::IsOpen() const {
  std::lock_guard guard(lock);
  return open;
}

// The caller must hold `lock`; the mutex is not recursive, so it is not taken here.
Mix_Chunk* AudioDevice::Chunk(const std::string& path) {
  auto it = chunks.find(path);
  if (it != chunks.end()) return it->second;
  Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
  // A file that does not load is remembered as missing: said once, not on every play.
  if (!chunk) Log::Err("sound clip {0} cannot be loaded: {1}", path, std::string(Mix_GetError()));
  chunks.emplace(path, chunk);
  return chunk;
}

bool AudioDevice::PlayClip(const std::string& path, float volume) {
  std::lock_guard guard(lock);
  if (!open) return false;
  Mix_Chunk* chunk = Chunk(path);
  if (!chunk) return false;
  // The volume belongs to the cached chunk, which keeps the level of its last play, so it is set
  // again each time.
  Mix_VolumeChunk(chunk, MixVolume(volume));
  return Mix_PlayChannel(-1, chunk, 0) >= 0;
}

// Asking for the track already playing only changes its volume. After StopMusic the same path
// starts again without being reloaded. A path that failed stays in musicPath with a null track, so
// repeating it returns false without another log line.
bool AudioDevice::PlayMusic(const std::string& path, float volume) {
  std::lock_guard guard(lock);
  if (!open) return false;
  if (musicPath != path) {
    Mix_HaltMusic();
    if (music) Mix_FreeMusic(music);
    music = Mix_LoadMUS(path.c_str());
    musicPath = path;
    if (!music) Log::Err("music {0} cannot be loaded: {1}", path, std::string(Mix_GetError()));
  }
  if (!music) return false;
  Mix_VolumeMusic(MixVolume(volume));
  if (Mix_PlayingMusic()) return true;
  return Mix_PlayMusic(music, -1) == 0;
}

void AudioDevice::SetMusicVolume(float volume) {
  std::lock_guard guard(lock);
  if (open) Mix_VolumeMusic(MixVolume(volume));
}

void AudioDevice::StopMusic() {
  std::lock_guard guard(lock);
  if (open) Mix_HaltMusic();
}

bool AudioDevice::IsMusicPlaying() const {
  std::lock_guard guard(lock);
  return open && Mix_PlayingMusic() != 0;
}
