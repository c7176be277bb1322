#include "engine/platform/Settings.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "base/FileReader.h"
#include "base/OwnerOnlyDir.h"
#include "engine/platform/DataDirs.h"

namespace {

std::string ParentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string TimeStamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

Settings& Settings::instance() {
  static Settings settings;
  return settings;
}

void Settings::Report(const std::string& line) const {
  if (log) log(line);
}

bool Settings::Open(const std::string& path, LogSink sink) {
  filePath = path;
  log = std::move(sink);
  values.clear();
  unreadable = false;

  std::string text;
  std::string why;
  FileReader::Failure failure;
  const bool read = FileReader::ReadAll(filePath, FileReader::kSettingsLimit, text, why, &failure);
  if (failure == FileReader::Failure::kMissing) return true;  // nothing saved yet
  if (failure == FileReader::Failure::kTooLarge) return SetAside("it is " + why);
  if (!read) {
    // Not damaged, only out of reach (permissions, a folder or a FIFO in its place): what it
    // holds is kept, and nothing is saved over it this run. A FIFO is never waited on.
    unreadable = true;
    Report("settings: cannot read " + filePath + " (" + why +
           "); starting with empty settings, which will not be saved");
    return false;
  }
  // The JSON reader would stop at a NUL and take the bytes after it for nothing.
  if (size_t nul = text.find('\0'); nul != std::string::npos) {
    return SetAside("a NUL byte at offset " + std::to_string(nul));
  }

  nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  if (document.is_discarded()) return SetAside("it is not valid JSON");
  if (!document.is_object()) return SetAside("it is not a JSON object");
  for (auto& [key, value] : document.items()) {
    if (!value.is_string()) return SetAside("the value of \"" + key + "\" is not a string");
    values[key] = value.get<std::string>();
  }
  return true;
}

bool Settings::SetAside(const std::string& why) {
  values.clear();
  std::string base = filePath + ".damaged-" + TimeStamp();
  std::string target = base;
  struct stat info {};
  for (int n = 1; ::lstat(target.c_str(), &info) == 0; ++n) target = base + "-" + std::to_string(n);
  if (::rename(filePath.c_str(), target.c_str()) != 0) {
    // Still where it was: saving would write over the only copy of what it held.
    unreadable = true;
    Report("settings: " + filePath + " is damaged (" + why + ") and could not be moved aside: " + std::strerror(errno) +
           "; starting with empty settings, which will not be saved");
    return false;
  }
  Report("settings: " + filePath + " is damaged (" + why + "); kept as " + target + "; starting with empty settings");
  return false;
}

std::string Settings::GetString(const std::string& key, const std::string& defaultValue) const {
  auto found = values.find(key);
  return found == values.end() ? defaultValue : found->second;
}

void Settings::SetString(const std::string& key, const std::string& value) { values[key] = value; }

bool Settings::HasKey(const std::string& key) const { return values.count(key) != 0; }

void Settings::DeleteKey(const std::string& key) { values.erase(key); }

bool Settings::Save() {
  if (filePath.empty()) {
    Report("settings: not saved, no settings file was opened");
    return false;
  }
  auto fail = [&](const std::string& what) {
    Report("settings: cannot save " + filePath + ": " + what);
    return false;
  };
  if (unreadable) return fail("it could not be read or moved aside at start and is left as it is");

  std::string folderError;
  std::string folder = ParentOf(filePath);
  if (!OwnerOnlyDir::Make(folder, folderError)) return fail(folderError);

  nlohmann::json document = nlohmann::json::object();
  for (const auto& [key, value] : values) document[key] = value;
  // Text typed by a player may hold broken UTF-8; it is saved with replacement characters
  // rather than making the whole save fail.
  std::string bytes = document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

  std::string temporary = filePath + ".tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail(std::strerror(errno));
  bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  int writeErrno = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    writeErrno = errno;
  }
  if (!written) {
    ::unlink(temporary.c_str());
    return fail(std::strerror(writeErrno));
  }
  if (::rename(temporary.c_str(), filePath.c_str()) != 0) {
    int renameErrno = errno;
    ::unlink(temporary.c_str());
    return fail(std::strerror(renameErrno));
  }
  // The rename itself is made durable by flushing the folder.
  int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}
