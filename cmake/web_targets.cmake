# The browser build's own targets: the page (build/web/site) and the engine's unit tests as
# WebAssembly for Node.
file(GLOB WEB_SRC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/app/web/*.cpp)
file(GLOB_RECURSE WEB_ASSETS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
set(WEB_SHELL ${CMAKE_SOURCE_DIR}/web/shell.html)
set(WEB_PRE ${CMAKE_SOURCE_DIR}/web/pre.js)

add_executable(quadline_web ${WEB_SRC})
target_link_libraries(quadline_web PRIVATE ql_app ql_backends ql_game ql_platform)
set_target_properties(quadline_web PROPERTIES OUTPUT_NAME index SUFFIX .html
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/site
  LINK_DEPENDS "${WEB_SHELL};${WEB_PRE};${WEB_ASSETS}")
target_link_options(quadline_web PRIVATE
  -sALLOW_MEMORY_GROWTH=1
  -lidbfs.js
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
  "SHELL:--shell-file ${WEB_SHELL}" "SHELL:--pre-js ${WEB_PRE}"
  -sMINIFY_HTML=0
  "SHELL:-sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString,FS"
  "SHELL:-sEXPORTED_FUNCTIONS=_main,_ql_web_start,_ql_web_query,_ql_web_visible")

# The engine's tests under Node, reading the source tree through Node's own file system.
# The engine's and the game code's suites; the app's and the backends' need processes, a GPU or
# the desktop's files and stay with the desktop build.
set(WEB_TEST_DIRS platform core level vehicle cutscene hud menu audio ads)
set(WEB_TEST_SRC)
foreach(dir IN LISTS WEB_TEST_DIRS)
  file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*_test.cpp)
  list(APPEND WEB_TEST_SRC ${found})
endforeach()
file(GLOB WEB_TEST_SUPPORT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
add_executable(quadline_web_tests ${WEB_TEST_SRC} ${WEB_TEST_SUPPORT})
target_include_directories(quadline_web_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(quadline_web_tests PRIVATE ql_app ql_backends ql_game ql_platform
  GTest::gmock GTest::gtest_main)
target_compile_definitions(quadline_web_tests PRIVATE QL_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
  QL_QUADLINE_EXE="")
# Clang 14 crashes splitting some of the tests' lambda coroutines at -O2 and above.
target_compile_options(quadline_web_tests PRIVATE -O1)
target_link_options(quadline_web_tests PRIVATE -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1
 )
