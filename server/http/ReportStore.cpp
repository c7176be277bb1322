#include "server/http/ReportStore.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Log.h"
#include "server/common/FileSync.h"

namespace {
constexpr const char* kComp = "http";
}

ReportStore::ReportStore(std::string path, int64_t maxBytes) : path_(std::move(path)), maxBytes_(maxBytes) {}

ReportStore::Result ReportStore::Append(int64_t unixTime, const std::string& remote,
                                        const std::map<std::string, std::string>& fields) {
  nlohmann::json line = {{"time", unixTime}, {"remote", remote}};
  for (const char* key : {"info", "ver", "usr"}) {
    auto it = fields.find(key);
    if (it != fields.end()) line[key] = it->second;
  }
  // Invalid UTF-8 in a field is kept as replacement characters, not refused.
  std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    Log::ErrorAt(kComp, 0, "cannot open the report file");
    return Result::Failed;
  }
  struct stat st {};
  ::fstat(fd, &st);
  size_ = st.st_size;
  if (size_ + static_cast<int64_t>(text.size()) > maxBytes_) {
    ::close(fd);
    Log::WarnAt(kComp, 0, "report refused: the report file is full ({} bytes)", size_);
    return Result::Full;
  }
  size_t done = 0;
  int err = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (done == text.size() && FileSync::Sync(fd) != 0) err = errno;
  if (done != text.size() || err != 0) {
    // A report cut short (a full disk) must not stay to corrupt the next one: back to the
    // length before this append.
    const bool restored = ::ftruncate(fd, size_) == 0;
    ::close(fd);
    Log::ErrorAt(kComp, 0, "report not stored: {}{}", std::strerror(err),
                 restored ? "" : " (and the file could not be cut back)");
    return Result::Full;
  }
  ::close(fd);
  size_ += static_cast<int64_t>(done);
  return Result::Stored;
}
