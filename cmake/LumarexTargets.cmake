# Helpers that keep each folder's CMakeLists short: a folder's sources are every .cpp in it (and in
# its subfolders), so adding a file needs no edit here.

# lumarex_library(NAME FOLDER [DEPS ...]): a static library of the folder's sources, or an interface
# target while the folder has none yet.
function(lumarex_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# lumarex_tests(FOLDER DEPS ...): one GoogleTest program per *_test.cpp file of tests/FOLDER, with
# the folder's support files (any other .cpp) linked into each.
function(lumarex_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp")
  file(GLOB support CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp")
  list(FILTER support EXCLUDE REGEX "_test\\.cpp$")
  foreach(test ${tests})
    get_filename_component(stem "${test}" NAME_WE)
    set(target "${folder}_${stem}")
    add_executable(${target} ${test} ${support})
    target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE
      LUMAREX_TESTDATA="${LUMAREX_TESTDATA}" LUMAREX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${folder}")
  endforeach()
endfunction()
