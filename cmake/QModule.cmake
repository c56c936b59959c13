# One static library per source folder, one GoogleTest binary per folder's tests/.
#
#   q_module(<target> [DEPS <targets...>] [SOURCES <extra sources...>] [TEST_DEPS <targets...>]
#            [TEST_INCLUDES <dirs...>] [UNITY_EXCLUDE <files...>] [NO_UNITY] [NO_PCH] [TEST_OBJECTS]
#            [GL_TESTS] [LONG_TESTS])
#
# TEST_OBJECTS compiles the tests into an object library <target>_test_objects that the test binary
# links, so that a second binary (the same tests over the folder compiled with the sanitizers) reuses
# them instead of compiling them again; definitions and options for the tests' own files go on it. The
# object library links what <target> links but not <target>: each binary brings its own build of it.
#
# GL_TESTS: the tests need OpenGL (CTest label "gl"; see q-gl-test.sh).
#
# LONG_TESTS: the test binary runs for minutes on a small machine: CTest starts it before the short ones
# where it has no times of an earlier run (a fresh clone, CI), so that it is not the last one left running.
#
# TEST_INCLUDES are extra include directories of the test binary only (test support shared with
# another folder's tests).
#
# Build speed (see QBuild.cmake): the library and its tests compile in unity batches, with the platform
# headers (and GoogleTest) precompiled. UNITY_EXCLUDE names files, relative to the folder (tests/x.cpp
# for a test), that compile on their own; say why beside it (a file-local name another file of the
# folder also defines, a macro that leaks). src/CMakeLists.txt keeps such a list for the folders too
# (q_unity_exclude). NO_UNITY and NO_PCH turn either off for the whole folder.
#
# Sources are the folder's *.cpp (and those of the subfolders listed in SUBDIRS). The folder is the
# library's public include directory: a dependent reaches only the folders of the libraries it
# declares, so an upward include fails to compile.

# Every test runs in folders of its own: CTest starts each test binary through q-test-env.sh, which gives
# it a fresh temporary folder, settings folder and home under build/testenv/<binary>/. Set for every
# executable, so that tests registered by a folder's own add_test get it too. (Before CMake 3.29 there is
# no test launcher; a target's emulator is what add_test puts before its command, and outside
# cross-compiling nothing else uses it.)
set(q_test_env ${CMAKE_CURRENT_LIST_DIR}/q-test-env.sh ${CMAKE_BINARY_DIR}/testenv)
if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.29)
  set(CMAKE_TEST_LAUNCHER ${q_test_env})
elseif(NOT CMAKE_CROSSCOMPILING)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${q_test_env})
endif()

# Every CTest entry is registered here and runs in a working folder of its own, build/testwork/<name>:
# entries built from one test source (a sanitizer copy, the shards of one binary) run at once, and a file
# one of them writes where it runs must never be the other's. Fixtures are found through Q_TESTDATA or
# the paths a test is given, never through the working folder. The entry q_test_folders refuses an entry
# registered otherwise.
#   q_add_test(<name> COMMAND <command...> [other add_test options but WORKING_DIRECTORY])
function(q_add_test name)
  if("WORKING_DIRECTORY" IN_LIST ARGN)
    message(FATAL_ERROR "q_add_test(${name}): the working folder is the entry's own")
  endif()
  set(dir ${CMAKE_BINARY_DIR}/testwork/${name})
  file(MAKE_DIRECTORY ${dir})
  add_test(NAME ${name} ${ARGN} WORKING_DIRECTORY ${dir})
endfunction()

# Warnings that flag faults rather than style stop the build: a variable computed and never read (a
# forgotten term), `this` compared with null (the test is dropped), a delete of an incomplete type (no
# destructor runs), a handler that an earlier one shadows.
set(q_fault_warnings -Werror=unused-variable -Werror=unused-but-set-variable -Werror=nonnull-compare
    -Werror=delete-incomplete -Werror=exceptions)

function(q_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra ${q_fault_warnings})
  if(Q_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined,float-cast-overflow)
  endif()
endfunction()

# A shared library that ships: only what its version script names leaves it (under a version node of
# the script), a soname with the major version, no build-machine path in it (a library it needs is looked
# for beside it), and it installs into the library folder.
#   q_deliverable(<target> <version script>)
function(q_deliverable target map)
  target_link_options(${target} PRIVATE "LINKER:--version-script=${map}" "LINKER:--no-undefined")
  set_target_properties(${target} PROPERTIES LINK_DEPENDS ${map}
    VERSION ${PROJECT_VERSION}.0 SOVERSION ${PROJECT_VERSION_MAJOR}
    BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endfunction()

# A shipped C++ library whose version script comes from its installed headers (tools/exports): what
# leaves it is what those headers declare, of the archives it is built from, and what its NEEDED list
# names besides (each entry with its reason). The library joins the exports check (q_library_exports),
# which takes every library made this way. The script is <target>.map in the current binary folder,
# built by the target <target>_exports.
#   q_header_exports(<target> NODE <version node> NEEDED <list> HEADERS <installed header...>
#                    INCLUDES <folder...> ARCHIVES <library target...>)
function(q_header_exports target)
  cmake_parse_arguments(E "" "NODE;NEEDED" "HEADERS;INCLUDES;ARCHIVES" ${ARGN})
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  find_program(Q_CXXFILT c++filt REQUIRED)
  set(tool ${CMAKE_SOURCE_DIR}/tools/exports/header_exports.py)
  set(names ${CMAKE_CURRENT_BINARY_DIR}/${target}.names)
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  set(includes ${E_INCLUDES})
  list(TRANSFORM includes PREPEND --include=)
  set(archives)
  foreach(a IN LISTS E_ARCHIVES)
    list(APPEND archives $<TARGET_FILE:${a}>)
  endforeach()
  add_custom_command(OUTPUT ${names}
    COMMAND Python3::Interpreter ${tool} names --cxx ${CMAKE_CXX_COMPILER} --out ${names} ${includes} ${E_HEADERS}
    DEPENDS ${tool} ${E_HEADERS}
    COMMENT "Reading what the installed headers of lib${target} declare" VERBATIM)
  add_custom_command(OUTPUT ${map}
    COMMAND Python3::Interpreter ${tool} script --names ${names} --node ${E_NODE} --nm ${CMAKE_NM}
            --cxxfilt ${Q_CXXFILT} --also ${E_NEEDED} --out ${map} ${archives}
    DEPENDS ${tool} ${names} ${E_NEEDED} ${E_ARCHIVES}
    COMMENT "Writing the version script of lib${target}" VERBATIM)
  add_custom_target(${target}_exports DEPENDS ${map})
  add_dependencies(${target} ${target}_exports)
  q_deliverable(${target} ${map})
  set_property(GLOBAL APPEND PROPERTY Q_HEADER_EXPORTS "--library" "$<TARGET_FILE:${target}>" ${names} ${E_NEEDED})
  set_property(GLOBAL APPEND PROPERTY Q_HEADER_EXPORTED_TARGETS ${target})
endfunction()

# A binary whose own sources are compiled with AddressSanitizer and UBSan (fuzz targets, a folder's tests
# run again over its sanitized sources). At -Og: the checks find the same faults as at -O1 or -O2, and
# these are the costliest compilations of a clean build (a batch at -O1 takes about 1.8 times as long, at
# -O2 longer still). The folders' sources are compiled plain too, optimised, with the warnings that need it.
#   q_sanitized(<target>)
function(q_sanitized target)
  # float-cast-overflow too, which -fsanitize=undefined leaves out: a real out of range cast to an
  # integer, the fault hostile files bring most
  target_compile_options(${target} PRIVATE -fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer -Og -Wall -Wextra ${q_fault_warnings})
  target_link_options(${target} PRIVATE -fsanitize=address,undefined,float-cast-overflow)
endfunction()

# The hostile cases of a folder's tests (damaged files, hostile peers) run again with the folder's own
# sources compiled with the sanitizers: <target>_asan_tests holds those sources and the named test files,
# all instrumented; the layers below come uninstrumented from their libraries. Only the named files are
# compiled again and only the cases the filter names run, so CI pays little for it.
#   q_sanitized_tests(<target> TESTS <tests/x.cpp...> FILTER <gtest filter>)
#
# The folder's sources are compiled once, into the object library <target>_sanitized, which the folder's
# fuzz targets link too (a check added to the sources, such as float-cast-overflow, goes on that library).
function(q_sanitized_tests target)
  cmake_parse_arguments(S "" "FILTER" "TESTS" ${ARGN})
  if(NOT TARGET ${target}_tests)
    return()
  endif()
  set(exe ${target}_asan_tests)
  set(objects ${target}_sanitized)
  get_target_property(sources ${target} SOURCES)
  get_target_property(deps ${target} LINK_LIBRARIES)
  if(NOT deps)
    set(deps)
  endif()
  add_library(${objects} OBJECT ${sources})
  target_include_directories(${objects} PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${objects} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
  target_link_libraries(${objects} PUBLIC ${deps} Threads::Threads)
  q_sanitized(${objects})
  list(TRANSFORM S_TESTS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  add_executable(${exe} ${S_TESTS})
  target_include_directories(${exe} PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>
                             ${CMAKE_CURRENT_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tools/testsupport)
  target_compile_definitions(${exe} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
  target_link_libraries(${exe} PRIVATE ${objects} GTest::gtest GTest::gtest_main Threads::Threads)
  q_sanitized(${exe})
  q_add_test(${target}_asan COMMAND ${exe} --gtest_brief=1 --gtest_filter=${S_FILTER})
  set_tests_properties(${target}_asan PROPERTIES
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
    TIMEOUT ${Q_SWEEP_TIMEOUT})
endfunction()

function(q_module target)
  cmake_parse_arguments(M "NO_UNITY;NO_PCH;TEST_OBJECTS;GL_TESTS;LONG_TESTS" "TEST_SHARDS" "DEPS;SOURCES;SUBDIRS;TEST_DEPS;TEST_INCLUDES;UNITY_EXCLUDE"
                        ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub IN LISTS M_SUBDIRS)
    file(GLOB subsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
    list(APPEND srcs ${subsrcs})
  endforeach()
  if(Q_REUSE_LIBS AND target IN_LIST Q_REUSE_TARGETS)
    # The library as the main build made it, behind a target of the same name (see Q_REUSE_LIBS).
    add_library(${target} STATIC ${CMAKE_SOURCE_DIR}/cmake/q-reused.cpp)
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${Q_REUSE_LIBS}/lib/lib${target}.a ${M_DEPS})
    set(M_NO_PCH ON)
  else()
    add_library(${target} STATIC ${srcs} ${M_SOURCES})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${M_DEPS})
  endif()
  q_warnings(${target})
  if(Q_SANITIZE)
    target_link_options(${target} INTERFACE -fsanitize=address,undefined,float-cast-overflow)
  endif()
  foreach(f IN LISTS M_UNITY_EXCLUDE)
    set_source_files_properties(${f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  set(speed)
  if(M_NO_UNITY)
    list(APPEND speed NO_UNITY)
  endif()
  if(M_NO_PCH)
    list(APPEND speed NO_PCH)
  endif()
  q_speed(${target} ${speed})
  set(objects)
  if(M_TEST_OBJECTS)
    set(objects OBJECTS)
  endif()
  if(M_TEST_SHARDS)
    list(APPEND objects SHARDS ${M_TEST_SHARDS})
  endif()
  if(M_GL_TESTS)
    list(APPEND objects GL)
  endif()
  if(M_LONG_TESTS)
    list(APPEND objects LONG)
  endif()
  q_module_tests(${target} DEPS ${M_TEST_DEPS} INCLUDES ${M_TEST_INCLUDES} SPEED ${speed} ${objects})
endfunction()

# Tests of a module: tests/*.cpp into one binary <target>_tests, one CTest entry; CTest runs the binaries
# in parallel. A binary runs in seconds: long cases (sweeps, fuzz runs) run a fixed count, which a test
# may multiply by the Q_TEST_BUDGET environment variable (unset: 1) for a nightly run; no test sleeps to
# wait for something it can wait on.
#   q_module_tests(<target> [DEPS <targets...>] [INCLUDES <dirs...>] [SPEED <q_speed options...>] [OBJECTS]
#                  [GL] [LONG] [SHARDS <n>])
function(q_module_tests target)
  cmake_parse_arguments(T "OBJECTS;GL;LONG" "SHARDS" "DEPS;INCLUDES;SPEED" ${ARGN})
  if(NOT BUILD_TESTING OR NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    return()
  endif()
  file(GLOB tsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT tsrcs)
    return()
  endif()
  # The sanitizer tree (Q_REUSE_LIBS) checks the code of the libraries it compiles again: a test binary's
  # own code comes as the main build compiled it, whose objects it keeps as a thin archive.
  set(code lib${target}_tests_code.a)
  if(Q_REUSE_LIBS AND NOT target IN_LIST Q_REUSE_TARGETS)
    set(compiled ${target}_tests)
    add_executable(${compiled} ${CMAKE_SOURCE_DIR}/cmake/q-reused.cpp)
    target_link_libraries(${compiled} PRIVATE -Wl,--whole-archive ${Q_REUSE_LIBS}/lib/${code} -Wl,--no-whole-archive
                          ${target} ${T_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
    set(T_SPEED NO_UNITY NO_PCH)
    # Sources a folder adds to its test binary after this are in the archive already.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL set_property TARGET [[${compiled}]] PROPERTY SOURCES [[${CMAKE_SOURCE_DIR}/cmake/q-reused.cpp]])")
  elseif(T_OBJECTS)
    set(compiled ${target}_test_objects)
    # The objects see the library's headers and link what it links, not the library itself: the
    # sanitized binary compiles the library's sources into itself, and a linker that found the plain
    # archive on its line too could take a member of it for any symbol that member happens to define
    # (a template instance another archive needs) and then meet every symbol of that member twice.
    add_library(${compiled} OBJECT ${tsrcs})
    get_target_property(deps ${target} LINK_LIBRARIES)
    if(NOT deps)
      set(deps)
    endif()
    target_include_directories(${compiled} PRIVATE $<TARGET_PROPERTY:${target},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${compiled} PRIVATE $<TARGET_PROPERTY:${target},INTERFACE_COMPILE_DEFINITIONS>)
    target_link_libraries(${compiled} PUBLIC ${deps} ${T_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
    add_executable(${target}_tests)
    target_link_libraries(${target}_tests PRIVATE ${compiled} ${target})
  else()
    set(compiled ${target}_tests)
    add_executable(${compiled} ${tsrcs})
    target_link_libraries(${compiled} PRIVATE ${target} ${T_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  endif()
  if(NOT Q_REUSE_LIBS AND NOT target IN_LIST Q_REUSE_TARGETS)
    set(archive ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/${code})
    add_custom_command(TARGET ${target}_tests POST_BUILD
                       COMMAND ${CMAKE_COMMAND} -E rm -f ${archive}
                       COMMAND ${CMAKE_AR} qcsT ${archive} "$<FILTER:$<TARGET_OBJECTS:${compiled}>,EXCLUDE,[.]gch$>"
                       COMMAND_EXPAND_LISTS VERBATIM)
  endif()
  target_include_directories(${compiled} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests ${T_INCLUDES}
                                                 ${CMAKE_SOURCE_DIR}/tools/testsupport)
  q_warnings(${compiled})
  target_compile_options(${compiled} PRIVATE ${Q_TEST_OPTIMIZE})
  q_speed(${compiled} ${T_SPEED})
  set(env "QT_QPA_PLATFORM=offscreen;Q_TESTDATA=${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  if(T_SHARDS AND T_SHARDS GREATER 1)
    # A binary of many whole-program tests runs as shards, each a CTest entry of its own: they run in
    # parallel and each stays well within the time limit on a small machine. They are the longest entries,
    # so they start first (COST) where CTest has no times of an earlier run (a fresh clone, CI): started in
    # the order of their numbers they would be the last ones left running, on one core of two.
    math(EXPR last "${T_SHARDS} - 1")
    foreach(i RANGE ${last})
      q_add_test(${target}_${i} COMMAND ${target}_tests --gtest_brief=1)
      set_tests_properties(${target}_${i} PROPERTIES
        ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${i}"
        TIMEOUT ${Q_TEST_TIMEOUT} COST 1000)
    endforeach()
  elseif(T_GL)
    # OpenGL tests run on a virtual X server (the one scripts/test.sh started, else one of their own)
    # with Mesa's software renderer; they keep the pictures they read back under the build tree.
    q_add_test(${target} COMMAND ${CMAKE_SOURCE_DIR}/cmake/q-gl-test.sh ${q_test_env}
               $<TARGET_FILE:${target}_tests> --gtest_brief=1)
    set_tests_properties(${target} PROPERTIES LABELS gl TIMEOUT ${Q_TEST_TIMEOUT}
                         ENVIRONMENT "${env};Q_GL_PICTURES=${CMAKE_BINARY_DIR}/gl-pictures")
  else()
    q_add_test(${target} COMMAND ${target}_tests --gtest_brief=1)
    set_tests_properties(${target} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${Q_TEST_TIMEOUT})
  endif()
  if(T_LONG AND NOT (T_SHARDS AND T_SHARDS GREATER 1))
    set_tests_properties(${target} PROPERTIES COST 500)
  endif()
endfunction()

# A test binary that loads or runs a file the build makes (a shared library, the program, a tool) gets
# <MACRO> as that file's path, found beside the test binary at run time (tools/testsupport/BuiltFile.h):
# a compiled-in path would differ in every clone and miss the compiler cache.
#   q_test_built_file(<test target> <MACRO> <built target>)
function(q_test_built_file test macro built)
  add_dependencies(${test} ${built})
  target_include_directories(${test} PRIVATE ${CMAKE_SOURCE_DIR}/tools/testsupport)
  target_compile_options(${test} PRIVATE "SHELL:-include BuiltFile.h")
  target_compile_definitions(${test} PRIVATE "${macro}=QBuiltFile(\"$<TARGET_FILE_NAME:${built}>\")")
endfunction()
