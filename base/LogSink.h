#pragma once
// Where the platform services report: one finished line per call. The program hands them
// the engine log; tests hand them a collector. Callable from any thread, so a sink only
// appends under a lock. A line never carries a secret.
#include <functional>
#include <string>

using LogSink = std::function<void(const std::string& line)>;
