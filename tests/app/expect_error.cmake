# Runs the game and passes when it stops with exit code EXIT and says MESSAGE: a refused command
# line must end in one clear error, not in a crash (which a bare "exit code not 0" would pass).
#   cmake -DGAME=... -DARGS=a|b|c -DEXIT=2 -DMESSAGE=... [-DENV=...] [-DFORBID=...] -P expect_error.cmake
# ARGS is separated by "|" because ctest would split a ";" list into arguments of cmake itself.
# ENV ("|"-separated too) is given to `cmake -E env`: NAME=VALUE or --unset=NAME, the machine the
# game meets (no display, no sound card). FORBID is a regular expression the output must not
# match: what the game must keep to itself.
string(REPLACE "|" ";" args "${ARGS}")
set(launcher "")
if(DEFINED ENV AND NOT ENV STREQUAL "")
  string(REPLACE "|" ";" environment "${ENV}")
  set(launcher ${CMAKE_COMMAND} -E env ${environment})
endif()
execute_process(COMMAND ${launcher} ${GAME} ${args} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code STREQUAL "${EXIT}")
  message(FATAL_ERROR "exit code ${code}, wanted ${EXIT}\n${out}${err}")
endif()
string(FIND "${out}${err}" "${MESSAGE}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the output does not say \"${MESSAGE}\"\n${out}${err}")
endif()
if(DEFINED FORBID AND NOT FORBID STREQUAL "" AND "${out}${err}" MATCHES "${FORBID}")
  message(FATAL_ERROR "the output says \"${CMAKE_MATCH_0}\", which it must not\n${out}${err}")
endif()
