# Fails when a file of the deterministic core reaches for something that would let clients
# disagree: double precision, a clock, a random source, threads, iteration order of unordered
# containers, or a header of any layer but its own, the bus, the log and the generated
# schema. Every include is written from the repository root, so the layer rule is a rule on
# the include's prefix.
# Run as: cmake -DROOT=<source dir> -P CoreRules.cmake
cmake_policy(SET CMP0057 NEW)
file(GLOB_RECURSE core_files ${ROOT}/sim/*.h ${ROOT}/sim/*.cpp)
list(FILTER core_files EXCLUDE REGEX "^${ROOT}/sim/level/")
file(GLOB_RECURSE players_files ${ROOT}/players/*.h ${ROOT}/players/*.cpp)
list(APPEND core_files ${players_files})
set(forbidden
  "[^a-zA-Z_]double[^a-zA-Z_]" "long double"
  "#include <chrono>" "#include <ctime>" "#include <time.h>" "#include <random>" "#include <thread>"
  "#include <future>" "#include <unordered_map>" "#include <unordered_set>"
  "[^a-zA-Z_]rand\\(" "[^a-zA-Z_]srand\\(" "std::chrono" "system_clock" "steady_clock"
  "#include <asio" "#include <SDL" "#include <curl")
# A quoted include must name a file of the core (sim/ but sim/level/, players/), the bus
# (bus/), the log (base/Log.h) or the generated schema (net/wire/proto/*.pb.h).
set(allowed_prefixes "^sim/" "^players/" "^bus/" "^base/Log\\.h$" "^net/wire/proto/[^/]+\\.pb\\.h$")
set(failures "")
foreach(f ${core_files})
  file(STRINGS ${f} lines)
  set(n 0)
  foreach(line IN LISTS lines)
    math(EXPR n "${n} + 1")
    string(REGEX REPLACE "//.*$" "" code "${line}")
    foreach(pattern ${forbidden})
      if(" ${code} " MATCHES "${pattern}")
        string(APPEND failures "${f}:${n}: ${line}\n")
      endif()
    endforeach()
    if(code MATCHES "#include \"([^\"]+)\"")
      set(header ${CMAKE_MATCH_1})
      set(allowed FALSE)
      foreach(prefix ${allowed_prefixes})
        if(header MATCHES "${prefix}")
          set(allowed TRUE)
        endif()
      endforeach()
      if(header MATCHES "^sim/level/")
        set(allowed FALSE)  # reading level files is I/O: bp_level, not the core
      endif()
      if(NOT allowed)
        string(APPEND failures "${f}:${n}: ${line} (not a header of the core, the bus, the log or the schema)\n")
      endif()
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "the deterministic core uses something it must not:\n${failures}")
endif()
message(STATUS "core files checked: clean")
