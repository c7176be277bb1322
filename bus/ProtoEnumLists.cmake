# Writes an X-macro list for each enum of the lobby schema that the client names, so that the
# schema is the one source of the packet types and the lobby enums: their members, wire
# values and client names. The client name of a member is its schema name without the enum's
# own prefix, in upper camel case (HERAT_REQUEST -> HeratRequest, BATTLE_EVENT_GET_SCORE ->
# GetScore): the historic spellings carry over as they stand.
#
# Run as: cmake -DPROTO_DIR=<net/wire/proto> -DOUT=<header> -P ProtoEnumLists.cmake
# The header defines, for each enum E below, BP_<E>_LIST(X) expanding to X(Name, value) per
# member in schema order.
set(enums "PktType.proto:PKT_TYPE" "LoginDataType.proto:LOGIN_RESULT_TYPE"
          "chatDataType.proto:CHAT_TYPE" "BattleDataType.proto:BATTLE_EVENT")

function(client_name member enum out)
  if(member MATCHES "^${enum}_(.+)$")
    set(member ${CMAKE_MATCH_1})
  endif()
  string(TOLOWER ${member} lower)
  string(REPLACE "_" ";" words ${lower})
  set(name "")
  foreach(w ${words})
    string(SUBSTRING ${w} 0 1 first)
    string(SUBSTRING ${w} 1 -1 rest)
    string(TOUPPER ${first} first)
    string(APPEND name ${first}${rest})
  endforeach()
  set(${out} ${name} PARENT_SCOPE)
endfunction()

set(text "#pragma once\n// Generated at build time from net/wire/proto/*.proto by bus/ProtoEnumLists.cmake; do not edit.\n")
foreach(entry ${enums})
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 0 file)
  list(GET parts 1 enum)
  file(READ ${PROTO_DIR}/${file} proto)
  string(REGEX REPLACE "//[^\n]*" "" proto "${proto}")
  if(NOT proto MATCHES "enum ${enum} {([^}]*)}")
    message(FATAL_ERROR "${PROTO_DIR}/${file}: no enum ${enum}")
  endif()
  set(body "${CMAKE_MATCH_1}")
  string(REGEX MATCHALL "[A-Z0-9_]+ *= *-?[0-9]+" members "${body}")
  if(NOT members)
    message(FATAL_ERROR "${PROTO_DIR}/${file}: enum ${enum} has no members")
  endif()
  string(APPEND text "\n#define BP_${enum}_LIST(X)")
  foreach(m ${members})
    string(REGEX MATCH "^([A-Z0-9_]+) *= *(-?[0-9]+)$" ok "${m}")
    client_name(${CMAKE_MATCH_1} ${enum} name)
    string(APPEND text " \\\n  X(${name}, ${CMAKE_MATCH_2})")
  endforeach()
  string(APPEND text "\n")
endforeach()
# Rewritten only when it changes, so that a touched schema that names the same members does
# not rebuild everything that includes the bus.
file(WRITE ${OUT}.tmp "${text}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
