# Fails when a file of the deterministic core reaches for something that would let clients
# disagree: double precision, a clock, a random source, threads, iteration order of unordered
# containers, or a header of the engine, network, relay or session layers, by path or by bare
# name.
# Run as: cmake -DROOT=<source dir> -P CoreRules.cmake
cmake_policy(SET CMP0057 NEW)
file(GLOB core_files ${ROOT}/sim/*.h ${ROOT}/sim/*.cpp ${ROOT}/players/*.h ${ROOT}/players/*.cpp)
set(forbidden
  "[^a-zA-Z_]double[^a-zA-Z_]" "long double"
  "#include <chrono>" "#include <ctime>" "#include <time.h>" "#include <random>" "#include <thread>"
  "#include <future>" "#include <unordered_map>" "#include <unordered_set>"
  "[^a-zA-Z_]rand\\(" "[^a-zA-Z_]srand\\(" "std::chrono" "system_clock" "steady_clock"
  "#include \"engine/" "#include \"relay/" "#include \"session/" "#include \"ui/" "#include \"view/"
  "#include <asio" "#include <SDL" "#include <curl")
# The include path of the core reaches the whole net/ folder, so a header of the lobby
# connection would be found by its bare name: a quoted include must name a file of the core
# itself or one of these (the bus, its event enums, the log, the manager base, the room schema).
set(allowed_outside JMsg.h BusEvents.h LobbyEnums.h Log.h MgrBase.h RoomDataType.pb.h)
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
      if(NOT EXISTS ${ROOT}/sim/${header} AND NOT EXISTS ${ROOT}/players/${header} AND NOT header IN_LIST allowed_outside)
        string(APPEND failures "${f}:${n}: ${line} (not a header of the core)\n")
      endif()
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "the deterministic core uses something it must not:\n${failures}")
endif()
message(STATUS "core files checked: clean")
