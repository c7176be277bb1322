/*
 * Turns the renderer's current picture into a PNG file. Save makes the target folder, reads the
 * pixels into a 32-bit surface, has EncodePng collect the encoded bytes in a MemoryOut, and passes
 * them to WriteReplacing. The disk is not touched with picture data until encoding has succeeded,
 * and a failing step logs one error and returns false. The Mem functions are the callbacks through
 * which SDL_image writes into the string.
 */
#include "engine/render/Screenshot.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Log.h"
#include "base/OwnerOnlyDir.h"

namespace {

// An SDL stream that appends everything written to a string.
struct MemoryOut {
  std::string bytes;
  // Where the next write lands. A seek may put it past the end of bytes; the next write then grows
  // the string and the gap is filled with zeros.
  size_t at = 0;
};

Sint64 MemSize(SDL_RWops* rw) {
  return static_cast<Sint64>(static_cast<MemoryOut*>(rw->hidden.unknown.data1)->bytes.size());
}

// Moves the position and returns it. A target before the start gives -1 and leaves the position
// alone. With 100 bytes held, an offset of -8 from the end gives 92.
Sint64 MemSeek(SDL_RWops* rw, Sint64 offset, int whence) {
  auto* m = static_cast<MemoryOut*>(rw->hidden.unknown.data1);
  Sint64 base = whence == RW_SEEK_SET   ? 0
                : whence == RW_SEEK_CUR ? static_cast<Sint64>(m->at)
                                        : static_cast<Sint64>(m->bytes.size());
  Sint64 to = base + offset;
  if (to < 0) return -1;
  m->at = static_cast<size_t>(to);
  return to;
}

size_t MemRead(SDL_RWops*, void*, size_t, size_t) { return 0; }

// Overwrites from the current position and grows the string only by what does not fit: with 10
// bytes held and the position at 8, writing 4 resizes to 12. The result counts items, not bytes,
// as SDL expects.
size_t MemWrite(SDL_RWops* rw, const void* data, size_t size, size_t count) {
  auto* m = static_cast<MemoryOut*>(rw->hidden.unknown.data1);
  const size_t n = size * count;
  if (m->at + n > m->bytes.size()) m->bytes.resize(m->at + n);
  std::memcpy(m->bytes.data() + m->at, data, n);
  m->at += n;
  return count;
}

// Frees the stream alone: the MemoryOut belongs to EncodePng's stack and is still read after the
// close.
int MemClose(SDL_RWops* rw) {
  SDL_FreeRW(rw);
  return 0;
}

std::optional<std::string> EncodePng(SDL_Surface* surface) {
  MemoryOut out;
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) return std::nullopt;
  rw->size = MemSize;
  rw->seek = MemSeek;
  rw->read = MemRead;
  rw->write = MemWrite;
  rw->close = MemClose;
  rw->hidden.unknown.data1 = &out;
  // The final 1 hands the stream to SDL_image to close, which ends in MemClose, so rw must not be
  // used after this call.
  if (IMG_SavePNG_RW(surface, rw, 1) != 0) return std::nullopt;
  return std::move(out.bytes);
}

// Writes `bytes` to a new file beside `path` and renames it over `path`; a reason on failure.
std::string WriteReplacing(const std::filesystem::path& path, const std::string& bytes) {
  struct stat info {};
  // lstat does not follow links, so a symbolic link as the target is refused too. A missing target
  // makes lstat fail and passes.
  if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return "the target exists and is not a regular file";
  std::filesystem::path temporary = path;
  // Same folder as the target, because rename cannot cross file systems; the process id keeps two
  // running programs from writing to the same temporary file.
  temporary += ".tmp-" + std::to_string(::getpid());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return std::strerror(errno);
  size_t done = 0;
  int err = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so a full disk is reported in its place; otherwise
      // the loop could spin forever.
      err = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // A full disk may show only when the data reaches it.
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  // Closes after a failed write too, so the descriptor is not leaked, and keeps the first error
  // rather than a later one.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temporary.c_str());
    return std::strerror(err);
  }
  return {};
}

}  // namespace

bool Screenshot::Save(SDL_Renderer* renderer, int width, int height, const std::string& path) {
  std::filesystem::path file(path);
  std::string error;
  if (!file.parent_path().empty() &&
      !OwnerOnlyDir::Make(file.parent_path().string(), error, OwnerOnlyDir::Existing::kKeep)) {
    Log::Error("screenshot {0}: {1}", path, error);
    return false;
  }
  SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  if (!shot) {
    Log::Error("screenshot {0}: {1}", path, SDL_GetError());
    return false;
  }
  std::optional<std::string> png;
  // The null rectangle asks for the whole target, so width and height must be the renderer's
  // output size for the surface to hold it.
  if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, shot->pixels, shot->pitch) == 0) {
    // A screen is opaque: whatever alpha the blends left in an in-memory target (SDL's fast
    // blitters do not all keep it) is not part of the picture.
    for (int y = 0; y < height; ++y) {
      // Rows are stepped by pitch, which may exceed width * 4. RGBA32 means the byte order R, G,
      // B, A on every machine, so alpha is the fourth byte: for x = 2, byte 11.
      auto* row = static_cast<Uint8*>(shot->pixels) + static_cast<std::ptrdiff_t>(y) * shot->pitch;
      for (int x = 0; x < width; ++x) row[x * 4 + 3] = 255;
    }
    png = EncodePng(shot);
  }
  SDL_FreeSurface(shot);
  if (!png) {
    Log::Error("screenshot {0}: {1}", path, SDL_GetError());
    return false;
  }
  error = WriteReplacing(file, *png);
  if (!error.empty()) {
    Log::Error("screenshot {0}: cannot be written: {1}", path, error);
    return false;
  }
  Log::Info("screenshot:{0}", path);
  return true;
}
