# Runs `boxparty --headless --script SCRIPT` and checks its exit status (and, when given,
# that its standard error matches ERR_MATCH). Called by CTest with -D arguments:
#   BOXPARTY, SCRIPT, DATA_DIR, START_SCENE, EXPECT_STATUS, [ERR_MATCH], [SET]
# SET, when given, is passed as `--set SET` (NAME=VALUE).
set(ENV{BOXPARTY_START_SCENE} "${START_SCENE}")
set(extra)
if(DEFINED SET)
  set(extra --set "${SET}")
endif()
execute_process(
  COMMAND "${BOXPARTY}" --headless --script "${SCRIPT}" --data-dir "${DATA_DIR}" ${extra}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status STREQUAL "${EXPECT_STATUS}")
  message(FATAL_ERROR "exit status ${status}, expected ${EXPECT_STATUS}\nstdout:\n${out}\nstderr:\n${err}")
endif()
if(DEFINED ERR_MATCH AND NOT err MATCHES "${ERR_MATCH}")
  message(FATAL_ERROR "stderr does not match ${ERR_MATCH}:\n${err}")
endif()
