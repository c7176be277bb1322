# Fails when a file of the deterministic core reaches for something that would let clients
# disagree: double precision, a clock, a random source, threads, iteration order of unordered
# containers, or a header of the engine, network, relay or session layers.
# Run as: cmake -DROOT=<source dir> -P CoreRules.cmake
file(GLOB core_files ${ROOT}/sim/*.h ${ROOT}/sim/*.cpp ${ROOT}/players/*.h ${ROOT}/players/*.cpp)
set(forbidden
  "[^a-zA-Z_]double[^a-zA-Z_]" "long double"
  "#include <chrono>" "#include <ctime>" "#include <time.h>" "#include <random>" "#include <thread>"
  "#include <future>" "#include <unordered_map>" "#include <unordered_set>"
  "[^a-zA-Z_]rand\\(" "[^a-zA-Z_]srand\\(" "std::chrono" "system_clock" "steady_clock"
  "#include \"engine/" "#include \"relay/" "#include \"session/" "#include \"ui/" "#include \"view/"
  "#include <asio" "#include <SDL" "#include <curl")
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
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "the deterministic core uses something it must not:\n${failures}")
endif()
message(STATUS "core files checked: clean")
