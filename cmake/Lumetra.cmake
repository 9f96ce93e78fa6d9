# The library table: LUMETRA_LIBS (bottom first), and per library
# LUMETRA_DIR_<name> and LUMETRA_USES_<name>.
file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/layers.txt lumetra_layer_lines REGEX "^[a-z]")
set(LUMETRA_LIBS)
foreach(line ${lumetra_layer_lines})
  string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
  list(POP_FRONT fields name dir)
  list(APPEND LUMETRA_LIBS ${name})
  set(LUMETRA_DIR_${name} ${dir})
  set(LUMETRA_USES_${name} ${fields})
endforeach()

# The sources of a library: every .cpp below its folder except those of
# sub-folders that are libraries of their own.
function(lumetra_sources name out)
  set(dir ${CMAKE_SOURCE_DIR}/${LUMETRA_DIR_${name}})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  foreach(other ${LUMETRA_LIBS})
    set(odir ${LUMETRA_DIR_${other}})
    if(NOT other STREQUAL name AND odir MATCHES "^${LUMETRA_DIR_${name}}/")
      list(FILTER srcs EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${odir}/")
    endif()
  endforeach()
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# lumetra_unity(TARGET): with LUMETRA_UNITY, the target's sources compile in
# batches of LUMETRA_UNITY_SIZE that share no file-local name
# (cmake/unity_groups.py). The batches are chosen at configure time: a
# source given a clashing name later needs a fresh configure, as a fresh
# clone always has. Sixteen: fewer parses of the shared headers and fewer
# copies of the inline code they hold, while a build on two cores still
# has batches enough to keep both busy.
set(LUMETRA_UNITY_SIZE 16 CACHE STRING "Sources in one unity batch")
function(lumetra_unity target)
  if(NOT LUMETRA_UNITY)
    return()
  endif()
  get_target_property(srcs ${target} SOURCES)
  list(FILTER srcs INCLUDE REGEX "\\.cpp$")
  if(NOT srcs)
    return()
  endif()
  execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/unity_groups.py ${LUMETRA_UNITY_SIZE} --root ${CMAKE_SOURCE_DIR} ${srcs}
                  OUTPUT_VARIABLE groups RESULT_VARIABLE grouped)
  if(NOT grouped EQUAL 0)
    message(FATAL_ERROR "unity_groups.py failed for ${target}")
  endif()
  string(REPLACE "\n" ";" groups "${groups}")
  foreach(entry ${groups})
    if(entry MATCHES "^([0-9]+)[|](.+)$")
      set_source_files_properties(${CMAKE_MATCH_2} TARGET_DIRECTORY ${target}
                                  PROPERTIES UNITY_GROUP ${target}_${CMAKE_MATCH_1})
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # A fixture in an unnamed namespace is fine in its own file; in a batch
  # GCC warns for every test of it.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# lumetra_area(NAME [EXTRA...]): the library of the table's row NAME, linked
# to the libraries the table lets it use and to EXTRA (outside packages).
# A folder without sources yet gives an interface library.
function(lumetra_area name)
  if(NOT DEFINED LUMETRA_DIR_${name})
    message(FATAL_ERROR "library ${name} is not in cmake/layers.txt")
  endif()
  lumetra_sources(${name} srcs)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    lumetra_unity(${name})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${LUMETRA_USES_${name}} ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${LUMETRA_USES_${name}} ${ARGN})
  endif()
endfunction()

# lumetra_fixed_address(TARGET): the program is linked at a fixed address,
# so that it starts without relocating its data. Not for programs linking
# the window library, which wants position-independent callers.
function(lumetra_fixed_address target)
  if(LUMETRA_LINKER_NO_PIE)
    target_link_options(${target} PRIVATE -no-pie)
  endif()
endfunction()

# lumetra_program(NAME [EXTRA...]): a program of the table's row NAME.
function(lumetra_program name)
  lumetra_sources(${name} srcs)
  add_executable(${name} ${srcs})
  lumetra_unity(${name})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${LUMETRA_USES_${name}} ${ARGN})
  lumetra_fixed_address(${name})
endfunction()

# lumetra_tests(NAME DIR LIBS...): one GoogleTest program from tests/DIR.
function(lumetra_tests name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  lumetra_unity(${name})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
  # The paths come from one generated source, so that test objects carry no
  # path of this checkout and other checkouts' builds can reuse them.
  target_sources(${name} PRIVATE ${LUMETRA_TEST_PATHS_SOURCE})
  set_source_files_properties(${LUMETRA_TEST_PATHS_SOURCE} TARGET_DIRECTORY ${name}
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_compile_options(${name} PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/TestPaths.h)
  target_compile_definitions(${name} PRIVATE "LUMETRA_SOURCE_DIR=lumetraTestSourceDir()")
  if(NOT name MATCHES "_ui_")
    lumetra_fixed_address(${name})
  endif()
  # ctest runs one test per suite of the program (see TestSuites.cmake.in).
  set(TARGET ${name})
  set(WORKDIR ${CMAKE_CURRENT_BINARY_DIR})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/TestSuites.cmake.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake.in @ONLY)
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake
       INPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake.in)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
endfunction()
