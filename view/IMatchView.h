#pragma once
// What the views over a match read of it — the player overlays here and the score and results
// views of ui/ — in place of the match host itself, which implements it and is the current
// one from its making to its end. Main thread only.
#include <optional>
#include <string>

class World;

class IMatchView {
 public:
  // The match being played, or null.
  static IMatchView* Current();

  // A catch-up run is stepping the world on another thread: read nothing of it now.
  virtual bool IsSync() const = 0;
  // The world of the match; null before it is built and after the match has gone.
  virtual const World* world() const = 0;
  // The name the room gives the player in `slot`; none when the room names nobody there.
  virtual std::optional<std::string> PlayerName(int slot) const = 0;
  // The lobby has ended the match (the results are shown); the world may still step.
  virtual bool IsOver() const { return false; }

 protected:
  IMatchView() = default;
  ~IMatchView() = default;
  // Called by the host: itself when it is made, null (when it is still the current one) at
  // its end.
  static void SetCurrent(IMatchView* view);
};
