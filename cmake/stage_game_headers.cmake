# Builds the include tree game code compiles against (cmake -P, run before every game build):
#   OUT/platform/<name>.h  one forwarding header for each public engine header
#   OUT/<folder>           a link to each game folder, so game folders include each other
#   OUT/all_public.cpp     includes every public header (the layers test compiles it)
# Engine internals and the backends are not in the tree, so game code that includes one fails
# to compile. A platform header is internal when one of its lines starts with "// ql-internal";
# new headers are picked up on the next build with no edit here.
# Inputs: SRC (the src folder), OUT, GAME_DIRS (comma-separated folder names).
cmake_minimum_required(VERSION 3.25)

function(write_if_changed path content)
  if(EXISTS "${path}")
    file(READ "${path}" old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE "${path}" "${content}")
endfunction()

file(MAKE_DIRECTORY "${OUT}/platform")
file(GLOB headers "${SRC}/platform/*.h")
list(SORT headers)
set(public)
set(all "// Generated: every public engine header, compiled as game code.\n")
foreach(h IN LISTS headers)
  get_filename_component(name "${h}" NAME)
  file(STRINGS "${h}" marks REGEX "^// ql-internal" LIMIT_COUNT 1)
  if(marks)
    continue()
  endif()
  list(APPEND public "${name}")
  write_if_changed("${OUT}/platform/${name}" "#pragma once\n#include \"${h}\"\n")
  string(APPEND all "#include \"platform/${name}\"\n")
endforeach()
write_if_changed("${OUT}/all_public.cpp" "${all}")

# A header that became internal or went away leaves the tree.
file(GLOB staged RELATIVE "${OUT}/platform" "${OUT}/platform/*.h")
foreach(name IN LISTS staged)
  if(NOT name IN_LIST public)
    file(REMOVE "${OUT}/platform/${name}")
  endif()
endforeach()

string(REPLACE "," ";" GAME_DIRS "${GAME_DIRS}")
foreach(dir IN LISTS GAME_DIRS)
  if(NOT IS_SYMLINK "${OUT}/${dir}")
    file(CREATE_LINK "${SRC}/${dir}" "${OUT}/${dir}" SYMBOLIC)
  endif()
endforeach()
