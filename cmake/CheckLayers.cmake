# The layering check: no source folder includes a folder above it, and nothing
# above platform/ includes SDL, OpenGL or OpenAL. Run as a script:
#   cmake -DKAVEL_ROOT=<tree> -P cmake/CheckLayers.cmake
# It lists every upward include as "<file>: <folder>/ includes <higher>/" and
# fails when there is one.
cmake_minimum_required(VERSION 3.22)

# The layers, low to high. A folder may include itself and the ones before it;
# what a lower folder needs of a higher one goes through a seam defined low.
set(KAVEL_LAYERS
    platform core devices resources scene render collision physics modules devicenodes script editor app player)

if(NOT KAVEL_ROOT)
  message(FATAL_ERROR "CheckLayers: set KAVEL_ROOT to the source tree")
endif()
get_filename_component(KAVEL_ROOT "${KAVEL_ROOT}" ABSOLUTE)

set(violations 0)
list(LENGTH KAVEL_LAYERS layer_count)
math(EXPR last_layer "${layer_count} - 1")
foreach(level RANGE ${last_layer})
  list(GET KAVEL_LAYERS ${level} folder)
  if(NOT IS_DIRECTORY "${KAVEL_ROOT}/${folder}")
    continue()
  endif()
  set(higher "")
  if(level LESS last_layer)
    math(EXPR first_higher "${level} + 1")
    foreach(up RANGE ${first_higher} ${last_layer})
      list(GET KAVEL_LAYERS ${up} name)
      list(APPEND higher ${name})
    endforeach()
  endif()
  file(GLOB_RECURSE sources RELATIVE "${KAVEL_ROOT}"
       "${KAVEL_ROOT}/${folder}/*.h" "${KAVEL_ROOT}/${folder}/*.hpp" "${KAVEL_ROOT}/${folder}/*.inl"
       "${KAVEL_ROOT}/${folder}/*.cpp" "${KAVEL_ROOT}/${folder}/*.c")
  list(SORT sources)
  foreach(source IN LISTS sources)
    file(STRINGS "${KAVEL_ROOT}/${source}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">]")
        continue()
      endif()
      set(included "${CMAKE_MATCH_1}")
      string(REGEX MATCH "^[^/]+" top "${included}")
      if(top IN_LIST higher AND included MATCHES "/")
        message("${source}: ${folder}/ includes ${top}/ (\"${included}\"), a folder above it")
        math(EXPR violations "${violations} + 1")
      elseif(NOT folder STREQUAL "platform" AND included MATCHES "^(SDL2?/|SDL[_.]|GL/|GLES|EGL/|AL/|KHR/|imgui_impl)")
        message("${source}: ${folder}/ includes \"${included}\", which only platform/ may include")
        math(EXPR violations "${violations} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "CheckLayers: ${violations} include(s) break the order of the layers")
endif()
message("CheckLayers: every folder includes only itself and the folders below it")
