#pragma once
// `boxparty relay-probe`: joins a relay the way a match does and prints what the match would
// see, one line per event:
//   slot <id>              the local slot is known
//   frame <k> <hex>        frame k (from 0) handed to the frame callback, its bytes in hex
//   sync begin / sync end  around a catch-up run
//   relay error            the transport failed
// It polls at 50 steps per second, as the match host does, and drains the main-thread queue
// each step.
#include <iosfwd>
#include <string>
#include <vector>

class RelayProbeCommand {
 public:
  // `args` are the words after "relay-probe". Returns 0 after the run, 2 on bad arguments
  // (with one line on `err` saying what is wrong).
  static int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};
