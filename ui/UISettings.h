#pragma once
// The settings view, opened from the main menu (btnSettings) and the pause menu. One row per
// entry of a table (the setting's name, the string table key of its label, its kind and its
// choices), so that a setting is one more line of the table. A choice row's button steps to
// the next choice; each step is saved at once and applied. An "open" row's button opens
// another view (the key bindings). Rows are made from the child "rowModel" and named
// "row_<NAME>", with their button "set_<NAME>" (an open row's button is named NAME).
// Children found by name: rows, rowModel, btnClose.
#include <string>
#include <vector>

#include "ui/UIBase.h"

class Button;
class Text;

class UISettings : public UIBase {
 public:
  enum class Kind { Choice, Open };
  struct Choice {
    const char* value;
    const char* labelKey;  // null: the value itself is shown
  };
  struct Row {
    const char* name;  // the setting (a --set name), or for an Open row its button's name
    const char* labelKey;
    Kind kind;
    std::vector<Choice> choices;
    void (*open)() = nullptr;  // an Open row: opens its view
  };
  static const std::vector<Row>& Rows();

  void OnAwake() override;
  // Steps the row's setting to its next choice, saves and shows it.
  void Step(const Row& row);

 private:
  void Show(const Row& row);
  struct Made {
    const Row* row;
    Text* name;
    Text* value;
  };
  std::vector<Made> made;
};
