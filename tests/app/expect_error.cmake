# Runs the game and passes when it stops with exit code EXIT and says MESSAGE: a refused command
# line must end in one clear error, not in a crash (which a bare "exit code not 0" would pass).
#   cmake -DGAME=... -DARGS=a|b|c -DEXIT=2 -DMESSAGE=... -P expect_error.cmake
# ARGS is separated by "|" because ctest would split a ";" list into arguments of cmake itself.
string(REPLACE "|" ";" args "${ARGS}")
execute_process(COMMAND ${GAME} ${args} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code STREQUAL "${EXIT}")
  message(FATAL_ERROR "exit code ${code}, wanted ${EXIT}\n${out}${err}")
endif()
string(FIND "${out}${err}" "${MESSAGE}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the output does not say \"${MESSAGE}\"\n${out}${err}")
endif()
