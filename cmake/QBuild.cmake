# Build speed: what every target shares, so that a clean build of a fresh clone on two cores stays short.
#
#   Q_UNITY        ON: each target compiles its sources in batches of Q_UNITY_BATCH files (one compiler
#                  run parses the common headers once for the batch). A file that cannot join a batch
#                  is named in q_unity_exclude() (src/CMakeLists.txt) or q_module(... UNITY_EXCLUDE)
#                  with a comment saying why. A batch whose files clash all the same (a new file,
#                  batches that shifted) is compiled file by file with a warning naming it
#                  (q-compile.sh), at the cost of the failed attempt.
#   Q_PCH          ON: the platform headers (and GoogleTest in test binaries) are precompiled per target.
#   Q_DEBUG_INFO   none | line | full. Default "line" (-g1: backtraces with lines, cheap); "full" (-g) when
#                  a developer asks for it, and for Debug builds.
#   Q_LINKER       the linker gcc uses (-fuse-ld=); default lld when installed.
#   Q_CCACHE_SIZE  bound of the compiler cache (ccache's max_size) unless CCACHE_MAXSIZE is set.
#   Q_TEST_TIMEOUT seconds one test binary may run before CTest stops it.
#   Q_TEST_OPTIMIZE optimisation of the test binaries' own code (default -Og; the libraries keep theirs).
#
# The compiler cache hits across folders: ccache runs with base_dir set to the source root and the
# compiler maps the source root out of every path it records (__FILE__, debug info), so two clones in
# different folders make the same objects. The settings live in the launcher (q-compile.sh), not in the
# environment, so any way of building (scripts/build.sh, a bare cmake + ninja, an IDE) shares one cache:
# CI's build of a submission hits what the developer built. Keep the build folder inside the source root
# (build/). With full debug info, run the debugger from the source root (recorded paths are relative).

option(Q_UNITY "Unity (jumbo) builds per target" ON)
set(Q_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")
option(Q_PCH "Precompiled headers for the platform headers and GoogleTest" ON)
set(Q_CCACHE_SIZE 5G CACHE STRING "Size bound of the compiler cache")
set(Q_TEST_TIMEOUT 900 CACHE STRING "Seconds one test binary may run")
# The sanitized sweeps (*_asan) run Q_TEST_BUDGET times their count, so no fixed limit fits them: 0 makes
# them take the run's --timeout (the test scripts pass one), none when it gives none.
set(Q_SWEEP_TIMEOUT 0)

if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(q_debug_default full)
else()
  set(q_debug_default line)
endif()
set(Q_DEBUG_INFO ${q_debug_default} CACHE STRING "Debug information: none, line or full")
# Test code (not the code under test) at -Og: about half the compile time of -O2 (a quarter less than
# -O1) for the largest part of the build; results do not change (no fast-math, no contraction).
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(q_test_opt "")
else()
  set(q_test_opt -Og)
endif()
set(Q_TEST_OPTIMIZE "${q_test_opt}" CACHE STRING "Optimisation of the test binaries' own code")
set_property(CACHE Q_DEBUG_INFO PROPERTY STRINGS none line full)

# ---- unity builds --------------------------------------------------------------------------------------
set(CMAKE_UNITY_BUILD ${Q_UNITY})
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${Q_UNITY_BATCH})
# Batches are cut where the files' names say, not every Q_UNITY_BATCH files: counting would move every
# file after a new one into another batch, and the compiler cache would miss all of them. Once a batch
# holds Q_UNITY_BATCH files it ends after a file whose path hashes to a cut (one in three), or when it
# holds twice as many: a new file changes the batch it joins and seldom the next. Run once, after every
# folder has set its exclusions (q_unity_exclude).
if(Q_UNITY)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL q_unity_groups_all)
endif()
# In a batch every file is an included one, so a test fixture in an anonymous namespace would be taken
# for a header's.
if(Q_UNITY)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()

function(q_unity_groups target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  get_target_property(unity ${target} UNITY_BUILD)
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(srcs ${target} SOURCES)
  if(NOT unity OR NOT srcs)
    return()
  endif()
  set(least ${Q_UNITY_BATCH})
  math(EXPR most "${Q_UNITY_BATCH} * 2")
  set(odds 3)
  foreach(lang cxx c)
    set(group "")
    set(count 0)
    foreach(s IN LISTS srcs)
      if(s MATCHES "^\\$<")
        continue()
      elseif(lang STREQUAL cxx AND NOT s MATCHES "\\.(cpp|cc|cxx)$")
        continue()
      elseif(lang STREQUAL c AND NOT s MATCHES "\\.c$")
        continue()
      endif()
      # By full path: a relative one would be taken from the top folder, where this runs.
      cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE path)
      get_source_file_property(skip ${path} DIRECTORY ${dir} SKIP_UNITY_BUILD_INCLUSION)
      get_source_file_property(kept ${path} DIRECTORY ${dir} UNITY_GROUP)
      # A file another target of the folder compiles too keeps the batch that target gave it.
      if(skip OR kept)
        continue()
      endif()
      file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${path})
      string(MD5 hash "${name}")
      string(SUBSTRING ${hash} 0 6 hash)
      if(group STREQUAL "")
        set(group ${hash})
      endif()
      set_source_files_properties(${path} DIRECTORY ${dir} PROPERTIES UNITY_GROUP ${group})
      math(EXPR count "${count} + 1")
      math(EXPR cut "0x${hash} % ${odds}")
      if((count GREATER_EQUAL least AND cut EQUAL 0) OR count GREATER_EQUAL most)
        set(group "")
        set(count 0)
      endif()
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
endfunction()

function(q_unity_groups_all)
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t IN LISTS targets)
      q_unity_groups(${t})
    endforeach()
    get_property(subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subs})
  endwhile()
endfunction()

# ---- debug information: only the level asked for ---------------------------------------------------------
foreach(lang C CXX)
  foreach(config DEBUG RELWITHDEBINFO RELEASE MINSIZEREL)
    string(REGEX REPLACE "(^| )-g[0-9]*( |$)" " " CMAKE_${lang}_FLAGS_${config} "${CMAKE_${lang}_FLAGS_${config}}")
  endforeach()
endforeach()
if(Q_DEBUG_INFO STREQUAL "full")
  add_compile_options(-g)
elseif(Q_DEBUG_INFO STREQUAL "line")
  add_compile_options(-g1)
elseif(NOT Q_DEBUG_INFO STREQUAL "none")
  message(FATAL_ERROR "Q_DEBUG_INFO is none, line or full, not '${Q_DEBUG_INFO}'")
endif()

# ---- dynamic-type checks ------------------------------------------------------------------------------
# Q_UBSAN_VPTR ON (a build tree of its own, build-ubsan/): every member call and every cast between a base
# and a derived class checks the object's dynamic type, and the first report ends the test. The dialogs
# cast the windows they get from their items to control classes; this catches an object of another class.
option(Q_UBSAN_VPTR "Undefined-behaviour sanitizer: dynamic type checks (vptr)" OFF)
if(Q_UBSAN_VPTR)
  add_compile_options(-fsanitize=vptr -fno-sanitize-recover=vptr)
  add_link_options(-fsanitize=vptr)
endif()
# Q_REUSE_LIBS <main build folder>: with the checks on, the folders without window code (no dialog item is
# cast there) are not compiled again: their libraries come as the main build made them (QModule.cmake).
# Neither are the test binaries' own sources: the checks are for the program's casts, not the tests'.
# Objects with and without the checks link together; only the code that handles windows needs them.
set(Q_REUSE_LIBS "" CACHE PATH "Build folder whose libraries of the window-free folders are linked as they are")
set(Q_REUSE_TARGETS q_platform_core q_platform_serial q_platform_rpc q_platform_ipc q_platform_net q_platform_com
    q_platform_gdi q_platform_storage q_platform_xml q_velkfile q_shell q_model q_views_imaging q_kernels
    q_views_rendering q_views_snakes q_parameters q_shapes q_results q_formats q_operators q_gaugedriver)

# Recorded paths relative to the source root: objects do not depend on where the clone is.
add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=")

# ---- linking -------------------------------------------------------------------------------------------
# Sections per function so that the shared deliverables drop what they do not reach.
add_compile_options(-ffunction-sections -fdata-sections)
add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>:LINKER:--gc-sections>")

if(NOT DEFINED Q_LINKER)
  find_program(Q_LLD ld.lld)
  if(Q_LLD)
    set(q_linker_default lld)
  else()
    set(q_linker_default "")
  endif()
  set(Q_LINKER "${q_linker_default}" CACHE STRING "Linker for gcc's -fuse-ld= (empty: the default)")
endif()
if(Q_LINKER)
  add_link_options(-fuse-ld=${Q_LINKER})
endif()

# ---- compiler launcher: the cache, and unity batches that fall back to single files (q-compile.sh) -------
find_program(CCACHE_PROGRAM ccache)
set(q_cache -)
if(CCACHE_PROGRAM)
  set(q_cache ${CCACHE_PROGRAM})
endif()
set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/q-compile.sh ${CMAKE_SOURCE_DIR} ${Q_CCACHE_SIZE} ${q_cache})
set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_C_COMPILER_LAUNCHER})

# ---- per target: unity batches and precompiled headers ---------------------------------------------------
# Standard headers most files include; the platform headers that nearly every file of the system includes
# (Archive.h brings CString, Exceptions, File, Object and WinTypes); GoogleTest in test binaries; the
# common Qt headers only in the targets that link Qt (they stay out of widely included headers).
set(Q_PCH_STD <algorithm> <cmath> <cstdint> <cstring> <functional> <limits> <memory> <string>
    <string_view> <vector>)
set(Q_PCH_PLATFORM Archive.h)
set(Q_PCH_Qt6::Core <QtCore/QObject> <QtCore/QString> <QtCore/QVariant>)
set(Q_PCH_Qt6::Gui <QtGui/QColor> <QtGui/QFont> <QtGui/QImage> <QtGui/QPainter>)
set(Q_PCH_Qt6::Widgets <QtWidgets/QApplication> <QtWidgets/QWidget>)

# True in <out> when <target> links <dep>, directly or through its dependencies.
function(q_reaches target dep out)
  set(queue ${target})
  set(seen)
  while(queue)
    list(POP_FRONT queue t)
    if(t STREQUAL dep)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(NOT TARGET ${t} OR t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(imported ${t} IMPORTED)
    set(libs)
    if(NOT imported)
      get_target_property(libs ${t} LINK_LIBRARIES)
    endif()
    get_target_property(ilibs ${t} INTERFACE_LINK_LIBRARIES)
    foreach(l IN LISTS libs ilibs)
      if(l MATCHES "^\\$<LINK_ONLY:([^>]+)>$")
        set(l ${CMAKE_MATCH_1})
      endif()
      if(l AND NOT l MATCHES "^\\$<")
        list(APPEND queue ${l})
      endif()
    endforeach()
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

#   q_speed(<target> [NO_UNITY] [NO_PCH])
function(q_speed target)
  cmake_parse_arguments(S "NO_UNITY;NO_PCH" "" "" ${ARGN})
  if(S_NO_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
  endif()
  if(Q_PCH AND NOT S_NO_PCH)
    # Once every folder is read: what it links after q_module(), and libraries of folders read after
    # it, count too.
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL q_precompile [[${target}]])")
  endif()
endfunction()

function(q_precompile target)
  set(headers ${Q_PCH_STD})
  if(TARGET q_platform_core)
    q_reaches(${target} q_platform_core platform)
    if(platform)
      # By name through the include path: the precompiled header's text is then the same in every clone,
      # which the compiler cache needs to hit.
      foreach(h IN LISTS Q_PCH_PLATFORM)
        list(APPEND headers "\"${h}\"")
      endforeach()
    endif()
  endif()
  foreach(qt Qt6::Core Qt6::Gui Qt6::Widgets)
    q_reaches(${target} ${qt} reached)
    if(reached)
      list(APPEND headers ${Q_PCH_${qt}})
    endif()
  endforeach()
  q_reaches(${target} GTest::gtest tests)
  if(tests)
    list(APPEND headers <gtest/gtest.h>)
  endif()
  # Targets of one kind with the same headers, definitions and options share one precompiled header: the
  # first makes it. (A header made under other macros or options is refused by the compiler, which then
  # reads the headers again for every unit.)
  get_target_property(type ${target} TYPE)
  get_target_property(defs ${target} COMPILE_DEFINITIONS)
  get_target_property(opts ${target} COMPILE_OPTIONS)
  # A header made with QT_NETWORK_LIB (which Qt6::Network defines) is refused by units without it.
  q_reaches(${target} Qt6::Network network)
  string(MD5 key "${type};${headers};${defs};${opts};${network}")
  get_property(maker GLOBAL PROPERTY Q_PCH_${key})
  if(maker)
    target_precompile_headers(${target} REUSE_FROM ${maker})
  else()
    set_property(GLOBAL PROPERTY Q_PCH_${key} ${target})
    target_precompile_headers(${target} PRIVATE ${headers})
  endif()
endfunction()
