#pragma once
// Persistent key-value string settings with an explicit save, kept as one JSON object of
// strings in the config folder ("settings.json").
//
// Save() writes a temporary file beside the real one, flushes it to disk and renames it over
// the old file, so a crash or a full disk leaves either the old or the new settings, never a
// torn file. A file that cannot be read as settings at Open (not JSON, a NUL byte in it, more
// than 1 MiB) is not lost either: it is moved aside as "settings.json.damaged-YYYYMMDD-HHMMSS",
// one line reports it, and the program starts with empty settings. Where it cannot be moved,
// or cannot be read at all (no permission, a folder or a FIFO in its place, never waited
// on), it is left as it is and Save refuses to write over it.
//
// Secrets never belong here: passwords go to the CredentialStore.
//
// Main thread only (like the rest of the game's state); the file is touched only by Open
// and Save.
#include <map>
#include <string>

#include "base/LogSink.h"

class Settings {
 public:
  // The settings of the running program (opened by the program at start).
  static Settings& instance();

  // Reads `filePath` (a missing file is empty settings, no line). Returns false when the file
  // was damaged and set aside, or could not be read.
  bool Open(const std::string& filePath, LogSink log);

  std::string GetString(const std::string& key, const std::string& defaultValue = {}) const;
  void SetString(const std::string& key, const std::string& value);
  bool HasKey(const std::string& key) const;
  void DeleteKey(const std::string& key);

  // Writes every value to the file. Returns false (and logs one line) when it could not, and
  // when the file was there but could not be read at Open: it is never written over then.
  bool Save();

  const std::string& path() const { return filePath; }

 private:
  void Report(const std::string& line) const;
  bool SetAside(const std::string& why);

  std::string filePath;
  LogSink log;
  std::map<std::string, std::string> values;
  // The file exists but could not be read, or was damaged and could not be moved aside: it
  // is left alone, never saved over.
  bool unreadable = false;
};
