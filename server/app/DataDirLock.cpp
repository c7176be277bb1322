/*
 * Claims a data folder by locking a file in it; the open descriptor is the claim, and closing it
 * gives the folder up.
 */
#include "server/app/DataDirLock.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

DataDirLock::~DataDirLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool DataDirLock::Take(const std::string& dataDir, std::string& error) {
  const std::string path = dataDir + "/server.lock";
  // No O_TRUNC: the file is opened before the lock is held, and truncating it would wipe the
  // running holder's pid. O_CLOEXEC keeps programs started through exec from inheriting the lock.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    char buf[32] = {};
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    std::string pid = n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
    error = "the data folder " + dataDir + " is in use by another server (pid " + (pid.empty() ? "unknown" : pid) + ")";
    ::close(fd);
    return false;
  }
  const std::string mine = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, mine.data(), mine.size(), 0) != static_cast<ssize_t>(mine.size())) {
    // The lock holds regardless; only the pid a second server would name is missing.
  }
  // Stored only once the lock is held, so a failed Take leaves nothing for the destructor to
  // close.
  fd_ = fd;
  return true;
}
