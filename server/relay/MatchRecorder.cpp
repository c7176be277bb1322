/*
 * Stores each match as a few files named by its uid and drops the oldest matches beyond the limit.
 * The constructor rebuilds the age order from the room files it finds; after that only WriteRoom
 * changes the order, and the other writers just add files for a uid. The lock is held through each
 * write, because it guards the order as well as the temporary name that two writers of one file
 * would share.
 */
#include "server/relay/MatchRecorder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <google/protobuf/util/json_util.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Log.h"
#include "base/OwnerOnlyDir.h"
#include "server/common/FileSync.h"

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kLog = "matches";
constexpr std::string_view kRoomSuffix = ".room.json";
}  // namespace

MatchRecorder::MatchRecorder(std::string matchesDir, size_t keep) : dir(std::move(matchesDir)), keep(keep) {
  std::error_code ec;
  std::string why;
  if (!OwnerOnlyDir::Make(dir, why)) {
    Log::ErrorAt(kLog, 0, "cannot create {}: {}", Log::Quote(dir), why);
    return;
  }

  // Matches of earlier runs, oldest first, so that the limit counts them too.
  std::vector<std::pair<fs::file_time_type, uint32_t>> found;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() <= kRoomSuffix.size() || !name.ends_with(kRoomSuffix)) continue;
    const std::string digits = name.substr(0, name.size() - kRoomSuffix.size());
    // Ten digits at most keep stoull from overflowing. 4294967296 also has ten digits, so the
    // range check below is still needed.
    if (digits.empty() || digits.size() > 10 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    const unsigned long long v = std::stoull(digits);
    if (v > UINT32_MAX) continue;
    std::error_code tec;
    found.emplace_back(fs::last_write_time(entry.path(), tec), static_cast<uint32_t>(v));
  }
  // Sorts by time of last write, then by uid where the times are equal.
  std::sort(found.begin(), found.end());
  // Taken before the limit removes anything, so a uid whose files go now still counts.
  for (const auto& f : found) highestOnDisk = std::max(highestOnDisk, f.second);
  for (const auto& f : found) order.push_back(f.second);
  std::lock_guard<std::mutex> g(lock);
  while (order.size() > keep) {
    RemoveMatch(order.front());
    order.pop_front();
  }
}

std::string MatchRecorder::PathOf(uint32_t uid, const char* suffix) const {
  return (fs::path(dir) / (std::to_string(uid) + suffix)).string();
}

bool MatchRecorder::WriteRoom(uint32_t uid, const jproto::RoomInfoNotify& room) {
  google::protobuf::util::JsonPrintOptions opts;
  // Without this, fields holding zero, false or an empty string would be left out of the JSON.
  opts.always_print_primitive_fields = true;
  std::string json;
  if (!google::protobuf::util::MessageToJsonString(room, &json, opts).ok()) {
    Log::ErrorAt(kLog, 0, "room {} description cannot be written as JSON", uid);
    return false;
  }
  json += '\n';
  std::lock_guard<std::mutex> g(lock);
  // A uid written again becomes the newest. With keep 3 and the order 5, 6, 7, writing 6 gives 5,
  // 7, 6 and evicts nothing; writing 8 then removes 5.
  auto it = std::find(order.begin(), order.end(), uid);
  if (it != order.end()) {
    order.erase(it);
    RemoveMatch(uid);
  }
  order.push_back(uid);
  while (order.size() > keep) {
    RemoveMatch(order.front());
    order.pop_front();
  }
  return WriteFile(PathOf(uid, ".room.json"), json.data(), json.size());
}

bool MatchRecorder::WriteFrames(uint32_t uid, const std::vector<uint8_t>& frames) {
  std::lock_guard<std::mutex> g(lock);
  return WriteFile(PathOf(uid, ".frames"), frames.data(), frames.size());
}

bool MatchRecorder::WriteResult(uint32_t uid, const std::string& resultJson) {
  std::string text = resultJson;
  if (text.empty() || text.back() != '\n') text += '\n';
  std::lock_guard<std::mutex> g(lock);
  return WriteFile(PathOf(uid, ".result.json"), text.data(), text.size());
}

bool MatchRecorder::WriteDigests(uint32_t uid, const std::string& digestsText) {
  std::lock_guard<std::mutex> g(lock);
  return WriteFile(PathOf(uid, ".digests"), digestsText.data(), digestsText.size());
}

void MatchRecorder::RemoveMatch(uint32_t uid) {
  for (const char* suffix : {".room.json", ".frames", ".result.json", ".digests"}) {
    // The error code form does not throw, so a match that lacks some of its files is removed just
    // the same.
    std::error_code ec;
    fs::remove(PathOf(uid, suffix), ec);
  }
}

bool MatchRecorder::WriteFile(const std::string& path, const void* data, size_t size) {
  const std::string tmp = path + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    Log::ErrorAt(kLog, 0, "cannot write {}: {}", Log::Quote(tmp), std::strerror(errno));
    return false;
  }
  ::fchmod(fd, 0600);
  const auto* p = static_cast<const char*>(data);
  size_t done = 0;
  // One write may take only part of the data, so the loop goes on from `done`. An interrupted call
  // is repeated; an empty record skips the loop and leaves an empty file.
  while (done < size) {
    const ssize_t n = ::write(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Log::ErrorAt(kLog, 0, "cannot write {}: {}", Log::Quote(tmp), std::strerror(errno));
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // On disk before it takes the record's name: a record that exists is whole. The
  // descriptor is closed whether or not the sync worked.
  int err = FileSync::Sync(fd) == 0 ? 0 : errno;
  // Keeps the first error: a later close must not hide why the sync failed, and any error prevents
  // the rename.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && std::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    Log::ErrorAt(kLog, 0, "cannot write {}: {}", Log::Quote(path), std::strerror(err));
    ::unlink(tmp.c_str());
    return false;
  }
  // The rename itself lasts through a crash only once the folder is flushed. The result does not
  // depend on this step.
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    FileSync::Sync(dirFd);
    ::close(dirFd);
  }
  return true;
}
