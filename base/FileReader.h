#pragma once
// The one way the program reads a whole file: levels, rooms, frame streams, settings, scenes,
// templates, text assets, scripts, configuration. Only a regular file is read, and only up to
// a limit given by the caller for its kind of file, so that a path naming a device
// (/dev/zero), a FIFO or a huge file is refused at once with a reason instead of blocking the
// program or filling its memory. The file is opened without blocking (a FIFO with no writer
// would block an ordinary open) and its type checked on the open descriptor, so nothing can
// swap it between the check and the read.
#include <cstddef>
#include <string>

class FileReader {
 public:
  // Limits for each kind of file the program reads: far above any real one.
  static constexpr size_t kLevelLimit = 16u << 20;
  static constexpr size_t kRoomLimit = 1u << 20;
  static constexpr size_t kFramesLimit = 64u << 20;
  static constexpr size_t kSettingsLimit = 1u << 20;
  // Scenes, templates and the other text assets.
  static constexpr size_t kAssetLimit = 16u << 20;
  static constexpr size_t kScriptLimit = 4u << 20;
  static constexpr size_t kConfigLimit = 1u << 20;

  enum class Failure { kNone, kMissing, kNotRegular, kTooLarge, kUnreadable };

  // Reads the regular file at `path`, at most `limit` bytes of it, into `bytes`. Otherwise
  // false, `bytes` empty, with the reason in `error` ("not a regular file", "larger than 1 MiB",
  // the system's words for a missing or unreadable file) and its kind in `failure`, when given.
  static bool ReadAll(const std::string& path, size_t limit, std::string& bytes, std::string& error,
                      Failure* failure = nullptr);

  // "16 MiB", "512 KiB", "100 bytes".
  static std::string SizeText(size_t bytes);
};
