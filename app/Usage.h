#pragma once
// The program's command-line summary, printed by --help and after a usage error.
inline constexpr const char* kUsage =
    "usage:\n"
    "  boxparty [--data-dir DIR] [--set NAME=VALUE]...           the game, in a window\n"
    "  boxparty --headless --script FILE [--data-dir DIR] [--set NAME=VALUE]...\n"
    "  boxparty replay --level PATH --room JSON|PATH --frames PATH\n"
    "                  [--local-player N] [--ignore-red-light] [--no-time-limit] [--full-walk] --dump\n"
    "  boxparty relay-probe --host H --port P --token T --room-uid U --players N\n"
    "                  [--send HEX@MS]... [--seconds S]           a relay, seen as a match sees it\n"
    "  boxparty --help                                           this text\n";
