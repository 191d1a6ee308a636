# The browser build's libraries, built for wasm from Debian's sources by scripts/web into
# PQ_WEB_DEPS, under the names the desktop build gets from find_package and pkg-config, so the
# targets above them are the same in both builds.
if(NOT PQ_WEB_DEPS)
  message(FATAL_ERROR "the browser build needs PQ_WEB_DEPS (scripts/web sets it)")
endif()
set(PQ_WEB_INCLUDE ${PQ_WEB_DEPS}/include)
set(PQ_WEB_LIB ${PQ_WEB_DEPS}/lib)

# Threads (the ad network, the store's writer, the picture writer) need shared memory in every
# object, and the game throws and catches C++ exceptions. libc++ 13's missing C++20 pieces come
# from tools/web/compat, ahead of the library's own headers.
add_compile_options(-pthread -fexceptions -I${CMAKE_SOURCE_DIR}/tools/web/compat
                    # clang 14 wants the coroutine support under its C++20 name, which libc++ 13 lacks.
                    -Wno-deprecated-experimental-coroutine)
add_link_options(-pthread -fexceptions)

function(pq_web_library name)
  cmake_parse_arguments(ARG "" "" "INCLUDES;LIBS;OPTIONS" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${ARG_INCLUDES}"
                                           INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${ARG_INCLUDES}")
  if(ARG_LIBS)
    set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${ARG_LIBS}")
  endif()
  if(ARG_OPTIONS)
    set_target_properties(${name} PROPERTIES INTERFACE_LINK_OPTIONS "${ARG_OPTIONS}")
  endif()
endfunction()

pq_web_library(glm::glm INCLUDES ${PQ_WEB_INCLUDE})
pq_web_library(nlohmann_json::nlohmann_json INCLUDES ${PQ_WEB_INCLUDE})
pq_web_library(CLI11::CLI11 INCLUDES ${PQ_WEB_INCLUDE})
pq_web_library(SQLite::SQLite3 INCLUDES ${PQ_WEB_INCLUDE} LIBS ${PQ_WEB_LIB}/libsqlite3.a)
pq_web_library(Threads::Threads INCLUDES ${PQ_WEB_INCLUDE})
pq_web_library(PkgConfig::SDL2 INCLUDES ${PQ_WEB_INCLUDE}/SDL2 LIBS ${PQ_WEB_LIB}/libSDL2.a)
pq_web_library(PkgConfig::IMGUI INCLUDES ${PQ_WEB_INCLUDE}/imgui ${PQ_WEB_INCLUDE}/imgui/backends ${PQ_WEB_INCLUDE}/stb
               LIBS ${PQ_WEB_LIB}/libimgui.a ${PQ_WEB_LIB}/libstb.a)
# WebGL2 through emscripten's GL ES 3.0.
pq_web_library(OpenGL::OpenGL INCLUDES ${PQ_WEB_INCLUDE}
               OPTIONS -sUSE_WEBGL2=1 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2)
set(BULLET_INCLUDE_DIRS ${PQ_WEB_INCLUDE}/bullet)
set(BULLET_LIBRARIES ${PQ_WEB_LIB}/libBulletDynamics.a ${PQ_WEB_LIB}/libBulletCollision.a ${PQ_WEB_LIB}/libLinearMath.a)

# The program and what it loads, in build/web/site: the page, pq.js, pq.wasm, pq.worker.js and
# pq.data (the assets folder and the HUD's font, as the game's own files at /assets and /fonts).
set(PQ_WEB_SITE ${CMAKE_BINARY_DIR}/site)
set(PQ_WEB_FONT /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
function(pq_web_program target)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME pq SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${PQ_WEB_SITE})
  target_link_options(${target} PRIVATE
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=256MB -sMAXIMUM_MEMORY=2GB
    # Workers made up front: a thread started while the page's thread waits could not start.
    -sPTHREAD_POOL_SIZE=4
    -sEXIT_RUNTIME=0 -sFORCE_FILESYSTEM=1 -lidbfs.js
    "-sEXPORTED_RUNTIME_METHODS=['FS','IDBFS','callMain']" -sINVOKE_RUN=0
    # What SDL's emscripten back ends call in the page (audio that wakes on the first touch or key),
    # from a response file: the names start with a $, which no quoting gets through CMake and ninja.
    @${CMAKE_SOURCE_DIR}/tools/web/sdl_page_functions.rsp
    # SHELL: keeps the repeated option (CMake folds repeated options together otherwise).
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets" "SHELL:--preload-file ${PQ_WEB_FONT}@/fonts/DejaVuSans.ttf")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/tools/web/index.html ${PQ_WEB_SITE}/index.html)
endfunction()
