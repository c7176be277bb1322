#include "base/OwnerOnlyDir.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

bool OwnerOnlyDir::Make(const std::string& path, std::string& error, Existing existing) {
  auto fail = [&](const std::string& what, int code) {
    error = "cannot create folder " + what + ": " + std::strerror(code);
    return false;
  };
  if (path.empty()) return fail("(empty path)", EINVAL);
  // Walk down from the root, creating what is missing.
  bool created = false;
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string prefix = path.substr(0, slash);
    if (!prefix.empty() && prefix != "." && prefix != "..") {
      if (::mkdir(prefix.c_str(), 0700) == 0) {
        // mkdir's mode passes through the umask, which only narrows it further.
        created = true;
      } else if (errno != EEXIST) {
        return fail(prefix, errno);
      } else {
        created = false;
      }
    }
    if (slash == std::string::npos) break;
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return fail(path, errno);
  if (!S_ISDIR(info.st_mode)) return fail(path, ENOTDIR);
  if (created || existing == Existing::kKeep) return true;
  // A folder left by an older run with wider permissions is narrowed to its owner's bits.
  const mode_t mode = info.st_mode & 0777;
  const mode_t ownerOnly = mode & 0700;
  if (mode != ownerOnly && ::chmod(path.c_str(), ownerOnly) != 0) return fail(path, errno);
  return true;
}
