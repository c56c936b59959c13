# One static library per source folder, one GoogleTest binary per folder's tests/.
#
#   q_module(<target> [DEPS <targets...>] [SOURCES <extra sources...>] [TEST_DEPS <targets...>]
#            [TEST_INCLUDES <dirs...>])
#
# TEST_INCLUDES are extra include directories of the test binary only (test support shared with
# another folder's tests).
#
# Sources are the folder's *.cpp (and those of the subfolders listed in SUBDIRS). The folder is the
# library's public include directory: a dependent reaches only the folders of the libraries it
# declares, so an upward include fails to compile.

function(q_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(Q_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

function(q_module target)
  cmake_parse_arguments(M "" "" "DEPS;SOURCES;SUBDIRS;TEST_DEPS;TEST_INCLUDES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub IN LISTS M_SUBDIRS)
    file(GLOB subsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
    list(APPEND srcs ${subsrcs})
  endforeach()
  add_library(${target} STATIC ${srcs} ${M_SOURCES})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${M_DEPS})
  q_warnings(${target})
  if(Q_SANITIZE)
    target_link_options(${target} INTERFACE -fsanitize=address,undefined)
  endif()
  q_module_tests(${target} DEPS ${M_TEST_DEPS} INCLUDES ${M_TEST_INCLUDES})
endfunction()

# Tests of a module: tests/*.cpp into one binary <target>_tests, one CTest entry.
#   q_module_tests(<target> [DEPS <targets...>] [INCLUDES <dirs...>])
function(q_module_tests target)
  cmake_parse_arguments(T "" "" "DEPS;INCLUDES" ${ARGN})
  if(NOT BUILD_TESTING OR NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    return()
  endif()
  file(GLOB tsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT tsrcs)
    return()
  endif()
  add_executable(${target}_tests ${tsrcs})
  target_link_libraries(${target}_tests PRIVATE ${target} ${T_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${target}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests ${T_INCLUDES})
  q_warnings(${target}_tests)
  add_test(NAME ${target} COMMAND ${target}_tests --gtest_brief=1
           WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  set_tests_properties(${target} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;Q_TESTDATA=${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    TIMEOUT 900)
endfunction()
