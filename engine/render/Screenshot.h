#pragma once
// Reads back what a renderer has drawn and writes it as a PNG (SDL_image). Works the same
// on the window's renderer and the headless software renderer.
//
// The PNG is encoded in memory, written to a temporary file beside the target with every
// write, the flush to disk and the close checked, and only then renamed over the target: a
// full disk or any other failure leaves no cut-off picture and is reported as a failure.
// Folders it has to create are owner-only (0700), like the other data folders; existing
// folders are left as they are. A target that exists and is not a regular file (a device
// such as /dev/full, a folder) is refused.
#include <string>

struct SDL_Renderer;

class Screenshot {
 public:
  // False with one error line on failure.
  static bool Save(SDL_Renderer* renderer, int width, int height, const std::string& path);
};
