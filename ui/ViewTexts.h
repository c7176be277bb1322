#pragma once
// The labels a view resource authors are texts of the string table: after a view is made,
// and again when the language changes, every label below it whose text is a table text (in
// either language) shows that key's text in the current language. Texts set by code come
// from the table already. Main thread only.
class Object;

class ViewTexts {
 public:
  static void Localize(Object* root);
  // Every open view, the scene's own views included (the login view), at once.
  static void LocalizeAll();
};
