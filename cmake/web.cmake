# The browser build's libraries. Emscripten has no OpenSSL, SDL2 or pkg-config packages here, and
# pointing it at /usr/include would mix the desktop's system headers into the browser's libc: so
# one folder holds only the two header libraries we take from Debian (nlohmann-json, stb).
set(IDOLGUARD_WEB_INCLUDE ${CMAKE_BINARY_DIR}/web-include)
file(MAKE_DIRECTORY ${IDOLGUARD_WEB_INCLUDE})
foreach(dir nlohmann stb)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing: install nlohmann-json3-dev and libstb-dev")
  endif()
  file(CREATE_LINK /usr/include/${dir} ${IDOLGUARD_WEB_INCLUDE}/${dir} SYMBOLIC)
endforeach()

add_library(idolguard_web_nlohmann INTERFACE)
target_include_directories(idolguard_web_nlohmann SYSTEM INTERFACE ${IDOLGUARD_WEB_INCLUDE})
add_library(nlohmann_json::nlohmann_json ALIAS idolguard_web_nlohmann)

# The desktop links libstb.so for the implementations; here they are compiled in
# (engine/render/stb_implementation.cpp).
add_library(idolguard_web_stb INTERFACE)
target_include_directories(idolguard_web_stb SYSTEM INTERFACE ${IDOLGUARD_WEB_INCLUDE}/stb)
add_library(PkgConfig::STB ALIAS idolguard_web_stb)

# The font the desktop reads from fonts-unifont is packaged into the page.
set(IDOLGUARD_WEB_FONT /usr/share/fonts/opentype/unifont/unifont_jp.otf)
if(NOT EXISTS ${IDOLGUARD_WEB_FONT})
  message(FATAL_ERROR "${IDOLGUARD_WEB_FONT} is missing: install fonts-unifont")
endif()
