# Fails when a quoted include is not written from the repository root, or when a layer
# includes a header of a layer it must not use. Every include names its layer
# ("sim/World.h"), so the rule is one on prefixes; the deterministic core has a stricter
# check of its own (tests/sim/CoreRules.cmake).
# Run as: cmake -DROOT=<source dir> -P LayerRules.cmake
cmake_policy(SET CMP0057 NEW)

# The prefixes each folder may include (its own included); a folder not listed may include
# any header of the tree. A folder named here inside another (net/wire in net) is a layer of
# its own: its files follow its rule, not the one of the folder around it. Generated headers:
# net/wire/proto/*.pb.h, server/control/proto/*.pb.h, bus/ProtoEnumLists.h.
set(may_base base/)
set(may_bus base/ bus/)
set(may_net/wire base/ net/wire/)
set(may_net base/ bus/ net/ engine/)
set(may_relay base/ bus/ net/wire/ relay/)
set(may_engine base/ engine/ sim/Vector2.h)
# The server's rooms: each stands on common/ (and the lobby on store/'s interface); only app/ sees them all.
set(may_server_base base/ bus/ net/wire/ server/common/)
set(may_server/common ${may_server_base})
set(may_server/store ${may_server_base} server/store/)
set(may_server/lobby ${may_server_base} server/store/IAccountStore.h server/store/Account.h server/lobby/)
set(may_server/relay ${may_server_base} server/relay/)
set(may_server/http ${may_server_base} server/http/)
set(may_server/ping ${may_server_base} server/ping/)
set(may_server/control ${may_server_base} server/control/)
set(may_server/front ${may_server_base} server/control/ server/front/)
set(may_server/shard ${may_server_base} server/control/ server/relay/ server/shard/)
set(may_server/app base/ bus/ net/wire/ server/)
# The game's four folders are in order, view < match < ui < session: each includes only the
# folders before it and the layers below the game.
set(below_game base/ bus/ net/ sim/ players/ relay/ engine/)
set(may_view ${below_game} view/)
set(may_match ${may_view} match/)
set(may_ui ${may_match} ui/)
set(may_session ${may_ui} session/)
# The one way up: the session's commands open views through ui/CmdUI and ui/UIMgr, and CmdUI
# in turn reads the session's string table and page addresses for the views, so the cycle of
# commands and views stays inside CmdUI. Every other file of ui/ reaches the session only
# through an interface of ui/ that the session implements (ISessionCommands, IPlayerRecords,
# IQuickMsgs).
set(may_reach_session ui/CmdUI.h ui/CmdUI.cpp)

set(folders base bus net/wire net sim players relay engine server/common server/store server/lobby
  server/relay server/http server/ping server/control server/front server/shard server/app view match ui session app tests bench)
set(failures "")
foreach(folder ${folders})
  file(GLOB_RECURSE files ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  foreach(f ${files})
    file(RELATIVE_PATH rel ${ROOT} ${f})
    # A file of a layer nested in this folder is checked under that layer's rule only.
    set(nested FALSE)
    foreach(other ${folders})
      if(NOT other STREQUAL folder AND other MATCHES "^${folder}/" AND rel MATCHES "^${other}/")
        set(nested TRUE)
      endif()
    endforeach()
    if(nested)
      continue()
    endif()
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX MATCH "\"([^\"]+)\"" _ "${line}")
      set(header ${CMAKE_MATCH_1})
      if(NOT EXISTS ${ROOT}/${header} AND NOT header MATCHES "^(net/wire|server/control)/proto/[^/]+\\.pb\\.h$"
         AND NOT header STREQUAL "bus/ProtoEnumLists.h")
        string(APPEND failures "${rel}: ${line} (not a path from the repository root)\n")
        continue()
      endif()
      if(NOT DEFINED may_${folder})
        continue()
      endif()
      set(allowed FALSE)
      foreach(prefix ${may_${folder}})
        string(LENGTH ${prefix} n)
        string(SUBSTRING ${header} 0 ${n} start)
        if(start STREQUAL prefix)
          set(allowed TRUE)
        endif()
      endforeach()
      if(NOT allowed AND rel IN_LIST may_reach_session AND header MATCHES "^session/")
        set(allowed TRUE)
      endif()
      if(NOT allowed)
        string(APPEND failures "${rel}: ${line} (${folder}/ does not use that layer)\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "includes that break the layer rules:\n${failures}")
endif()
message(STATUS "includes checked: clean")
