# The browser build (emcmake, see scripts/web.sh): every library comes from the prefix that
# scripts/web-deps.sh built, never from the host. The targets carry the names the desktop's
# find_package calls create, and the find_package calls of the project are answered by stub
# modules, so the rest of the build is the same for both targets.
set(QL_WEB_DEPS "" CACHE PATH "Prefix of the Emscripten libraries built by scripts/web-deps.sh")
if(NOT EXISTS "${QL_WEB_DEPS}/.complete")
  message(FATAL_ERROR "QL_WEB_DEPS='${QL_WEB_DEPS}' is not a finished library prefix; run scripts/web.sh")
endif()
set(_inc "${QL_WEB_DEPS}/include")
set(_lib "${QL_WEB_DEPS}/lib")

# Every emcc call, also from a plain `cmake --build`: Debian's Node modules (the optimiser needs
# acorn from there) and the system Python without a shim.
set(_env env NODE_PATH=/usr/share/nodejs EMSDK_PYTHON=/usr/bin/python3)
set(CMAKE_C_COMPILER_LAUNCHER ${_env})
set(CMAKE_CXX_COMPILER_LAUNCHER ${_env})
set(CMAKE_C_LINKER_LAUNCHER ${_env})
set(CMAKE_CXX_LINKER_LAUNCHER ${_env})

# Exceptions are off by default in Emscripten; the engine relies on them.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
# This compiler reads coroutines from std::experimental (see platform/compat.h) and says so at
# every co_await; and it does not know GCC's warning groups that the code silences for GCC.
add_compile_options(-Wno-deprecated-experimental-coroutine -Wno-unknown-warning-option)

function(ql_web_target name)
  cmake_parse_arguments(T "" "" "INCLUDES;LIBS;DEFINES;LINK" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  if(T_INCLUDES)
    set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${T_INCLUDES}")
  endif()
  if(T_LIBS)
    set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${T_LIBS}")
  endif()
  if(T_LINK)
    set_target_properties(${name} PROPERTIES INTERFACE_LINK_OPTIONS "${T_LINK}")
  endif()
  if(T_DEFINES)
    set_target_properties(${name} PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${T_DEFINES}")
  endif()
endfunction()

ql_web_target(nlohmann_json::nlohmann_json INCLUDES ${_inc})
ql_web_target(glm::glm INCLUDES ${_inc})
ql_web_target(CLI11::CLI11 INCLUDES ${_inc})
ql_web_target(fmt::fmt INCLUDES ${_inc} DEFINES FMT_HEADER_ONLY=1)
ql_web_target(SQLite::SQLite3 INCLUDES ${_inc} LIBS ${_lib}/libsqlite3.a)
# Libraries by their full path: a bare -lSDL2 would select Emscripten's downloadable port.
ql_web_target(SDL2::SDL2 INCLUDES ${_inc} LIBS ${_lib}/libSDL2.a
  LINK "SHELL:-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${_lib}/sdl2_js_funcs.json")
ql_web_target(SDL2_mixer::SDL2_mixer INCLUDES ${_inc} LIBS ${_lib}/libSDL2_mixer.a ${_lib}/libSDL2.a)
ql_web_target(OpenGL::GL LINK "SHELL:-sMIN_WEBGL_VERSION=2" "SHELL:-sMAX_WEBGL_VERSION=2")
ql_web_target(OpenGL::EGL)
ql_web_target(PkgConfig::STB INCLUDES ${_inc}/stb LIBS ${_lib}/libstb.a)
ql_web_target(GTest::gtest INCLUDES ${_inc} LIBS ${_lib}/libgtest.a)
ql_web_target(GTest::gmock INCLUDES ${_inc} LIBS ${_lib}/libgmock.a ${_lib}/libgtest.a)
ql_web_target(GTest::gtest_main LIBS ${_lib}/libgtest_main.a ${_lib}/libgtest.a)
ql_web_target(meshoptimizer::meshoptimizer INCLUDES ${_inc} LIBS ${_lib}/libmeshoptimizer.a)
set(TINYGLTF_INCLUDE_DIR ${_inc} CACHE PATH "tiny_gltf.h, staged with the browser's libraries" FORCE)
set(BULLET_INCLUDE_DIRS ${_inc}/bullet)
set(BULLET_LIBRARIES ${_lib}/libBulletDynamics.a ${_lib}/libBulletCollision.a ${_lib}/libLinearMath.a)

# find_package answers: found, with the targets above.
set(_stubs "${CMAKE_BINARY_DIR}/web-find")
foreach(pkg nlohmann_json glm SQLite3 SDL2 SDL2_mixer Bullet OpenGL CLI11 fmt GTest benchmark meshoptimizer)
  file(WRITE "${_stubs}/Find${pkg}.cmake" "set(${pkg}_FOUND TRUE)\n")
endforeach()
file(WRITE "${_stubs}/FindPkgConfig.cmake"
  "set(PkgConfig_FOUND TRUE)\nmacro(pkg_check_modules prefix)\n  set(\${prefix}_FOUND TRUE)\nendmacro()\n")
list(PREPEND CMAKE_MODULE_PATH "${_stubs}")
