/*
 * Starts Xvfb with its output going to a file in a temporary folder, reads the chosen display
 * number from that file, and then points DISPLAY at it. DISPLAY is changed only after the number
 * is known, so clients must be started after a successful construction.
 */
#include "tests/support/XvfbDisplay.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

XvfbDisplay::XvfbDisplay(std::string* why) {
  why->clear();
  if (!ChildProcess::OnPath("Xvfb")) {
    *why = "Xvfb is not installed";
    return;
  }
  server = std::make_unique<ChildProcess>(
      std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp", "-noreset"},
      std::map<std::string, std::string>{}, tmp / "xvfb.out");
  if (!server->Started()) {
    *why = "Xvfb could not be started";
    return;
  }
  // Xvfb writes the display number it took, then a line feed, once it accepts clients.
  std::string number;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (number.empty() && std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(tmp / "xvfb.out");
    std::string line;
    while (std::getline(in, line)) {
      // A line that ended at the end of the file has no line feed yet and may be cut short: "1"
      // could be the start of "12". It is read again on the next round.
      if (!in.eof() && !line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
        number = line;
      }
    }
    if (number.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (number.empty()) {
    std::ifstream in(tmp / "xvfb.out");
    std::stringstream text;
    text << in.rdbuf();
    *why = "Xvfb did not come up: " + text.str();
    // Ends the server that gave no number within 30 seconds; its output has already gone into the
    // reason.
    server.reset();
    return;
  }
  if (const char* old = std::getenv("DISPLAY")) oldDisplay = old;
  setenv("DISPLAY", (":" + number).c_str(), 1);
}

XvfbDisplay::~XvfbDisplay() {
  if (oldDisplay) setenv("DISPLAY", oldDisplay->c_str(), 1);
  else unsetenv("DISPLAY");
  server.reset();  // ends the server, by its id
}
