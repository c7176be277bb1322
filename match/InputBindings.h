#pragma once
// Which sources press each of the five actions, as kept in the settings: "input.bind.<action>"
// (left, right, jump, catch, show) is a comma list of up to four sources, for example
// "key:A,key:Left,pad:dpleft,pad:leftx-".
//
// Reading never leaves the game unplayable: an unknown or repeated entry, or one past the
// fourth, is dropped with one log line and the action keeps its other sources; an action
// left with none (absent, empty or all garbage) gets its defaults. One source presses one
// action: binding it to another moves it there.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "match/InputSource.h"
#include "players/BitMask.h"

class Settings;

class InputBindings {
 public:
  static constexpr int kActions = 5;
  static constexpr int kMaxSources = 4;
  enum Action { Left = 0, Right, Jump, Catch, Show };

  static std::string ActionName(int action);           // "left" ... "show"
  static int ActionFromName(const std::string& name);  // -1 when unknown
  static BitMask::Action Bit(int action);
  static std::string SettingKey(int action) { return "input.bind." + ActionName(action); }
  static const std::vector<InputSource>& Defaults(int action);

  // The usable sources of one comma list: each problem is one line in `problems`.
  static std::vector<InputSource> ParseList(const std::string& text, std::vector<std::string>* problems);
  static std::string FormatList(const std::vector<InputSource>& sources);

  InputBindings() { ResetToDefaults(); }

  // Reads every action from the settings (problems go to the log, one line each).
  void Load(const Settings& settings);
  // Writes every action into the settings and saves the file at once.
  bool Save(Settings& settings) const;

  const std::vector<InputSource>& sources(int action) const { return lists[static_cast<size_t>(action)]; }
  void SetSources(int action, std::vector<InputSource> sources);
  // The action the source presses, if any.
  std::optional<int> ActionOf(const InputSource& source) const;
  // Puts `source` into slot `slot` of `action` (past the end: appended, up to four), taking
  // it from the action that had it; returns that action when it moved.
  std::optional<int> Bind(int action, int slot, const InputSource& source);
  // Empties one slot; an action is never left without a source (its defaults come back).
  void Unbind(int action, int slot);
  void ResetToDefaults();

 private:
  void FillEmpty();
  std::array<std::vector<InputSource>, kActions> lists;
};
