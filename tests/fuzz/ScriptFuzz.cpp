// Fuzz target: the headless script reader, without an engine. A script that reads holds one
// command per line that is not blank or a comment, in line order, and says nothing; one that
// does not says so once per refused line. Typed text (maybe a password) never shows in a
// command's source.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "app/ScriptRunner.h"
#include "tests/fuzz/FuzzInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::ostringstream out, err;
  ScriptRunner runner(out, err);
  ScriptRunner::BindingChecker bindings;
  bindings.validate = [](const std::string& action, const std::string&, std::string& error) {
    if (action == "jump") return true;
    error = "no action " + action;
    return false;
  };
  runner.SetBindingChecker(bindings);
  std::vector<ScriptRunner::Command> commands;
  const bool ok = runner.Parse(text, "fuzz.txt", commands);
  FuzzInputs::Check(out.str().empty());
  FuzzInputs::Check(ok == err.str().empty());
  if (!ok) FuzzInputs::Check(err.str().rfind("fuzz.txt:", 0) == 0);
  int last = 0;
  for (const auto& c : commands) {
    FuzzInputs::Check(c.line > last && !c.verb.empty() && c.verb[0] != '#');
    last = c.line;
    if (c.verb == "text") FuzzInputs::Check(c.source == "text");
    if (c.verb == "type") FuzzInputs::Check(c.source == "type " + (c.args.empty() ? std::string() : c.args[0]));
  }
  return 0;
}
