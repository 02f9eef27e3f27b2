# Writes OUT, a header naming the synthesiser's sources (FILES) by their contents, so a clip kept
# from an earlier build is used only while the code that made it is the same. Written only when
# it changes, so that nothing is compiled again for nothing.
set(all "")
foreach(f IN LISTS FILES)
  file(SHA256 ${f} h)
  string(APPEND all "${h}")
endforeach()
string(SHA256 fingerprint "${all}")
string(SUBSTRING ${fingerprint} 0 16 fingerprint)
set(text "// Generated when CMake configures, from the synthesiser's sources: not code.\n#pragma once\n\nnamespace eng::synth {\ninline constexpr const char* sourceFingerprint = \"${fingerprint}\";\n}  // namespace eng::synth\n")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT "${old}" STREQUAL "${text}")
  file(WRITE ${OUT} "${text}")
endif()
