# The shell's structure check: the application shell (app/) reaches the
# editor's window code (app/editorwindow/) through its one interface header,
# and no two units of app/ include each other, directly or around a circle.
# A unit is a header with its sources: "Name.h", "Name.cpp" and the parts
# "Name_part.cpp", "Name_local.h". Run as a script:
#   cmake -DKAVEL_ROOT=<tree> -P cmake/CheckAppStructure.cmake
# It lists each shell include of the window code as "<file>: ..." and one
# circle of units as "include circle: a -> b -> a", and fails on either.
cmake_minimum_required(VERSION 3.22)

set(KAVEL_WINDOW_FOLDER "app/editorwindow")
set(KAVEL_WINDOW_INTERFACE "${KAVEL_WINDOW_FOLDER}/EditorWindow.h")

if(NOT KAVEL_ROOT)
  message(FATAL_ERROR "CheckAppStructure: set KAVEL_ROOT to the source tree")
endif()
get_filename_component(KAVEL_ROOT "${KAVEL_ROOT}" ABSOLUTE)

# The unit a file of app/ belongs to: its folder and its name up to the first
# '_' or '.'.
function(unit_of path result)
  get_filename_component(folder "${path}" DIRECTORY)
  get_filename_component(name "${path}" NAME)
  string(REGEX REPLACE "[_.].*$" "" name "${name}")
  set(${result} "${folder}/${name}" PARENT_SCOPE)
endfunction()

function(unit_variable unit result)
  string(MAKE_C_IDENTIFIER "includes_${unit}" variable)
  set(${result} "${variable}" PARENT_SCOPE)
endfunction()

set(violations 0)
set(units "")
file(GLOB_RECURSE sources RELATIVE "${KAVEL_ROOT}" "${KAVEL_ROOT}/app/*.h" "${KAVEL_ROOT}/app/*.cpp")
list(SORT sources)
foreach(source IN LISTS sources)
  unit_of("${source}" unit)
  list(APPEND units "${unit}")
  unit_variable("${unit}" variable)
  string(FIND "${source}" "${KAVEL_WINDOW_FOLDER}/" inWindowFolder)
  file(STRINGS "${KAVEL_ROOT}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"app/")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "\"(app/[^\"]+)\"")
      continue()
    endif()
    set(included "${CMAKE_MATCH_1}")
    string(FIND "${included}" "${KAVEL_WINDOW_FOLDER}/" includesWindowCode)
    if(NOT inWindowFolder EQUAL 0 AND includesWindowCode EQUAL 0 AND NOT included STREQUAL KAVEL_WINDOW_INTERFACE)
      message("${source}: the shell includes \"${included}\"; it reaches the window code through "
              "\"${KAVEL_WINDOW_INTERFACE}\" only")
      math(EXPR violations "${violations} + 1")
    endif()
    unit_of("${included}" includedUnit)
    if(NOT includedUnit STREQUAL unit)
      list(APPEND ${variable} "${includedUnit}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES units)

# Units that include no unit left, and units no unit left includes, cannot
# lie on a circle: take them away until none is left to take. Every unit
# still there includes one that is still there.
set(remaining ${units})
set(changed TRUE)
while(changed)
  set(changed FALSE)
  set(included "")
  foreach(unit IN LISTS remaining)
    unit_variable("${unit}" variable)
    foreach(target IN LISTS ${variable})
      if(target IN_LIST remaining)
        list(APPEND included "${target}")
      endif()
    endforeach()
  endforeach()
  set(kept "")
  foreach(unit IN LISTS remaining)
    unit_variable("${unit}" variable)
    set(includesRemaining FALSE)
    foreach(target IN LISTS ${variable})
      if(target IN_LIST remaining)
        set(includesRemaining TRUE)
        break()
      endif()
    endforeach()
    if(includesRemaining AND unit IN_LIST included)
      list(APPEND kept "${unit}")
    else()
      set(changed TRUE)
    endif()
  endforeach()
  set(remaining ${kept})
endwhile()

# Walking from a unit left, always to an included unit left, meets a unit a
# second time: the walk from there is a circle.
if(remaining)
  list(GET remaining 0 walker)
  set(walk "")
  while(NOT walker IN_LIST walk)
    list(APPEND walk "${walker}")
    unit_variable("${walker}" variable)
    foreach(target IN LISTS ${variable})
      if(target IN_LIST remaining)
        set(walker "${target}")
        break()
      endif()
    endforeach()
  endwhile()
  list(FIND walk "${walker}" start)
  list(SUBLIST walk ${start} -1 circle)
  list(APPEND circle "${walker}")
  list(JOIN circle " -> " circleText)
  message("include circle: ${circleText}")
  math(EXPR violations "${violations} + 1")
endif()

if(violations GREATER 0)
  message(FATAL_ERROR "CheckAppStructure: ${violations} fault(s) in the shell's structure")
endif()
message("CheckAppStructure: the shell reaches the window code through its interface, and no units of app/ "
        "include each other in a circle")
