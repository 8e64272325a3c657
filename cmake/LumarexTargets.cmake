# Helpers that keep each folder's CMakeLists short: a folder's sources are every .cpp in it (and in
# its subfolders), so adding a file needs no edit here.

# lumarex_library(NAME FOLDER [DEPS ...] [EXCLUDE FILE ...]): a static library of the folder's
# sources but the files named in EXCLUDE (a program's main, say), or an interface target while the
# folder has none yet.
function(lumarex_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${excluded}")
  endforeach()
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

# lumarex_tests(FOLDER DEPS ... [THREADED STEM ...]): one GoogleTest program per *_test.cpp file of
# tests/FOLDER. The folder's support files (any other .cpp: reference renditions, the X server
# helper) are compiled once, into the library tests_FOLDER_support that every program links; the
# folder's reference pictures are in tests/FOLDER/reference (LUMAREX_REFERENCE_DIR). Each test
# carries the folder's name as its ctest label; the programs named in THREADED (by file stem) also
# carry the label `threads`, which CI runs under ThreadSanitizer, and the target tests_threads
# builds them all.
function(lumarex_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPS;THREADED" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp")
  file(GLOB support CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp")
  list(FILTER support EXCLUDE REGEX "_test\\.cpp$")
  set(definitions LUMAREX_TESTDATA="${LUMAREX_TESTDATA}" LUMAREX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    LUMAREX_REFERENCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${folder}/reference")
  set(links ${ARG_DEPS})
  if(support)
    add_library(tests_${folder}_support STATIC ${support})
    target_include_directories(tests_${folder}_support PUBLIC "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries(tests_${folder}_support PUBLIC ${ARG_DEPS} GTest::gtest)
    target_compile_definitions(tests_${folder}_support PRIVATE ${definitions})
    list(APPEND links tests_${folder}_support)
  endif()
  if(NOT TARGET tests_threads)
    add_custom_target(tests_threads)
  endif()
  foreach(test ${tests})
    get_filename_component(stem "${test}" NAME_WE)
    set(target "${folder}_${stem}")
    add_executable(${target} ${test})
    target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries(${target} PRIVATE ${links} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE ${definitions})
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${folder}")
    if(stem IN_LIST ARG_THREADED)
      # The discovered tests exist only when ctest reads the discovery's output, so the second label
      # is set by a file that ctest reads after it (a list in PROPERTIES would be split apart).
      set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake")
      file(WRITE "${labels_file}"
        "if(${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${folder};threads\")\nendif()\n")
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
      add_dependencies(tests_threads ${target})
    endif()
  endforeach()
  foreach(stem ${ARG_THREADED})
    if(NOT TARGET "${folder}_${stem}")
      message(FATAL_ERROR "lumarex_tests(${folder}): THREADED names ${stem}, which has no ${folder}/${stem}.cpp")
    endif()
  endforeach()
endfunction()
