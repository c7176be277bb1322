#pragma once
// The one way the programs make a folder of their own (the client's data folders and
// screenshots, the server's data folder and its match records): every folder it creates,
// missing parents included, is 0700, and it only ever takes permissions away, so a folder the
// owner made read-only (0500) stays so instead of being widened.
#include <string>

class OwnerOnlyDir {
 public:
  // What happens to the folder itself when it exists already.
  enum class Existing {
    kNarrow,  // keeps only its owner's bits (0755 becomes 0700, 0500 stays 0500)
    kKeep,    // stays as it is (a folder the user named for their files)
  };

  // Makes `path` and its missing parents. False with one readable sentence in `error`
  // ("cannot create folder X: reason") when a part cannot be made or is not a folder.
  static bool Make(const std::string& path, std::string& error, Existing existing = Existing::kNarrow);
};
