#pragma once
// The version check before a login, a component added on demand to the login view's object.
// It asks the version-check URL for the version text and calls the continuation only when
// this client is current; a newer version shows the server's "info" in a box whose OK opens
// the update page. An HTTP failure, or a text without "ver", "info" or "url", is logged and
// stops the login. An answer that comes after the view is gone is dropped.
#include <functional>
#include <optional>
#include <string>

#include "engine/scene/Component.h"

class VersionChecker : public Component {
 public:
  // Starts the check; onFinish runs at a later frame if this version is current.
  void Check(std::function<void()> onFinish);

  // Reads the version text: the "info" and "url" values come back through the last two
  // parameters; true when an update is needed ("ver" differs from this version in any
  // way). None, with one error line, when one of the three keys is missing.
  static std::optional<bool> HandleText(const std::string& updateStr, std::string& info, std::string& url);
};
