# q_bench_peer(name source): a benchmark binary that runs the Gwyddion processing library's closest
# calls on the benchmarks' data, as an independent reference. Built only when that library is
# installed; nothing but these binaries links it.
find_library(GWYPROCESS_LIBRARY gwyprocess2)
find_library(GWYDDION_LIBRARY gwyddion2)
find_path(GWYDDION_INCLUDE_DIR libprocess/datafield.h PATH_SUFFIXES gwyddion)
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(GWY_GLIB QUIET glib-2.0 gobject-2.0)
endif()

function(q_bench_peer name source)
  if(GWYPROCESS_LIBRARY AND GWYDDION_LIBRARY AND GWYDDION_INCLUDE_DIR AND GWY_GLIB_FOUND)
    q_bench(${name} ${source})
    target_include_directories(${name} SYSTEM PRIVATE ${GWYDDION_INCLUDE_DIR} ${GWY_GLIB_INCLUDE_DIRS})
    target_link_libraries(${name} PRIVATE ${GWYPROCESS_LIBRARY} ${GWYDDION_LIBRARY} ${GWY_GLIB_LIBRARIES})
  endif()
endfunction()
