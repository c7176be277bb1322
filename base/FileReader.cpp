/*
 * Reads a file in pieces into the caller's string, after checks made on the open descriptor. Each
 * refusal passes through one lambda, which empties the string and sets the reason and the kind. On
 * success `error` keeps whatever it held, so callers must go by the return value.
 */
#include "base/FileReader.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the descriptor on every return path. A copy would close it twice, so keep it to one
// owner.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

// Uses a larger unit only when it divides exactly, so no size is rounded: 1536 stays "1536 bytes",
// and 1049600 gives "1025 KiB".
std::string FileReader::SizeText(size_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

bool FileReader::ReadAll(const std::string& path, size_t limit, std::string& bytes, std::string& error,
                         Failure* failure) {
  bytes.clear();
  auto fail = [&](Failure kind, std::string reason) {
    bytes.clear();
    error = std::move(reason);
    if (failure) *failure = kind;
    return false;
  };
  if (failure) *failure = Failure::kNone;
  Fd file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (file.fd < 0) {
    // Saved at once, since later calls may change errno before both uses.
    int err = errno;
    return fail(err == ENOENT ? Failure::kMissing : Failure::kUnreadable, std::strerror(err));
  }
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return fail(Failure::kUnreadable, std::strerror(errno));
  if (!S_ISREG(info.st_mode)) {
    return fail(Failure::kNotRegular, S_ISDIR(info.st_mode) ? "a folder, not a file" : "not a regular file");
  }
  const std::string tooLarge = "larger than " + SizeText(limit);
  // Refuses before the reserve below can ask for that much memory; a size equal to the limit
  // passes.
  if (static_cast<unsigned long long>(info.st_size) > limit) return fail(Failure::kTooLarge, tooLarge);

  bytes.reserve(static_cast<size_t>(info.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(file.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(Failure::kUnreadable, std::strerror(errno));
    if (n == 0) break;
    // The file may grow while it is read: the limit holds for what is read, not only for
    // the size it had.
    if (bytes.size() + static_cast<size_t>(n) > limit) return fail(Failure::kTooLarge, tooLarge);
    bytes.append(buf, static_cast<size_t>(n));
  }
  return true;
}
