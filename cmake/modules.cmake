# The modules under src/, each a static library vb_<folder> defined by its own
# folder's CMakeLists.txt, and each module's unit tests a binary of their own.
#
# A module sees only its own headers and those of the modules it may use: its
# include root is a directory of the build tree holding one link, <folder> ->
# src/<folder>, and reaches a module's users through its PUBLIC dependencies
# only. An #include of a module that is not among them is "file not found".

# What every module and its tests share: the generated version.hpp,
# tl::expected and the project's warnings.
add_library(vb_base INTERFACE)
target_include_directories(vb_base INTERFACE ${CMAKE_BINARY_DIR}/generated
                           ${TL_EXPECTED_INCLUDE_DIR})
target_link_libraries(vb_base INTERFACE vb_warnings)

# vb_include_root(TARGET FOLDER SOURCE_DIR): TARGET's include root, where
# "FOLDER/x.hpp" is SOURCE_DIR/x.hpp.
function(vb_include_root target folder source_dir)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${source_dir} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# vb_module(FOLDER SOURCES file... USES module... LIBRARIES target...)
# USES are the modules below it that it may include (PUBLIC); LIBRARIES are
# the third-party libraries of its own implementation (PRIVATE).
function(vb_module folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;USES;LIBRARIES")
  set(target vb_${folder})
  add_library(${target} STATIC ${arg_SOURCES})
  vb_include_root(${target} ${folder} ${CMAKE_CURRENT_SOURCE_DIR})
  list(TRANSFORM arg_USES PREPEND vb_)
  target_link_libraries(${target} PUBLIC vb_base ${arg_USES} PRIVATE ${arg_LIBRARIES})
  set_property(TARGET ${target} PROPERTY VB_PRIVATE_LIBRARIES ${arg_LIBRARIES})
endfunction()

# vb_module_tests(FOLDER file...): the module's unit tests, one GoogleTest
# binary vb_<folder>_tests under the module's own rules, with the test
# support and the module's own third-party libraries (a test may drive them).
function(vb_module_tests folder)
  if(NOT VB_TESTS)
    return()
  endif()
  set(target vb_${folder}_tests)
  add_executable(${target} ${ARGN})
  get_target_property(libraries vb_${folder} VB_PRIVATE_LIBRARIES)
  if(NOT libraries)
    set(libraries)
  endif()
  target_link_libraries(${target} PRIVATE vb_${folder} vb_test_support ${libraries}
                        GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
endfunction()
