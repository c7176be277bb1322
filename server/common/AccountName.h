#pragma once
// The rules a player's name follows beyond its length and controls (LobbyRequest::ValidName):
// no format characters (zero-width, bidi controls, tags, byte order mark), no space at either
// end, no combining mark without a base; stored and compared in NFC. And its confusable
// skeleton (Unicode's, from ICU's spoof checker): two names with one skeleton look alike
// ("аlice" in Cyrillic and "alice"), so the second cannot be made. Any thread.
#include <string>

class AccountName {
 public:
  // True with `nfc` set to the name as stored; false with `why` (for the log) otherwise.
  static bool Normalize(const std::string& raw, std::string& nfc, std::string& why);
  // The skeleton of a name (empty when ICU fails, which matches nothing).
  static std::string Skeleton(const std::string& name);
};
