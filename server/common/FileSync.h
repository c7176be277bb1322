#pragma once
// The one call that makes written data durable (fsync), for everything the server must not
// count as written before it is on disk: match records, reports. Tests put a function of
// their own in its place to see each call and to make one fail.
#include <atomic>

class FileSync {
 public:
  using Function = int (*)(int fd);
  // ::fsync unless replaced: 0, or -1 with errno set.
  static int Sync(int fd) { return function_.load()(fd); }
  // Installs `f` (nullptr: ::fsync again); the one it replaces.
  static Function Replace(Function f);

 private:
  static std::atomic<Function> function_;
};
