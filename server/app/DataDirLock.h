#pragma once
// The data folder belongs to one server at a time: an exclusive flock on its "server.lock",
// which holds the holder's pid, kept for the life of the process (the kernel drops it when
// the process ends, however it ends).
#include <string>

class DataDirLock {
 public:
  DataDirLock() = default;
  ~DataDirLock();
  DataDirLock(const DataDirLock&) = delete;
  DataDirLock& operator=(const DataDirLock&) = delete;

  // False with `error` set (naming the holder's pid when another server has it).
  bool Take(const std::string& dataDir, std::string& error);

 private:
  int fd_ = -1;
};
