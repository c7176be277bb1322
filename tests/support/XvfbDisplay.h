#pragma once
// A private X server for the window tests: Xvfb on a display number it picks itself
// (-displayfd), stopped with the test suite. DISPLAY points at it while it runs.
#include <memory>
#include <optional>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

class XvfbDisplay {
 public:
  // Empty `why` on success; otherwise the reason the window tests must skip.
  explicit XvfbDisplay(std::string* why);
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

 private:
  TempDir tmp;
  std::unique_ptr<ChildProcess> server;
  std::optional<std::string> oldDisplay;
};
