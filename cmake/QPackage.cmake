# What a developer finds after the install beside the shipped libraries and their headers: a pkg-config
# file per library (pkg-config --cflags --libs Kellant) and the CMake package Quorlands with one imported
# target per library (find_package(Quorlands) then Quorlands::Kellant, ...). Both find the installed
# folders relative to where they lie, so an install with --prefix, or a moved tree, works as well.
include(CMakePackageConfigHelpers)

set(q_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(q_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Quorlands)
file(RELATIVE_PATH q_pc_to_prefix /q/${q_pc_dir} /q)
file(RELATIVE_PATH q_cmake_to_prefix /q/${q_cmake_dir} /q)
set(q_library_version ${PROJECT_VERSION}.0)  # as q_deliverable names the files
set(q_package ${CMAKE_BINARY_DIR}/package)

function(q_pkg_config name description requires cflags)
  set(q_name ${name})
  set(q_description ${description})
  set(q_requires ${requires})
  set(q_cflags ${cflags})
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/package/library.pc.in ${q_package}/${name}.pc @ONLY)
  install(FILES ${q_package}/${name}.pc DESTINATION ${q_pc_dir})
endfunction()
q_pkg_config(VelkAPI "Reading and writing surface files, from C" "" "")
q_pkg_config(KXCVelk "Writing probe-point surface files, from C" "" "")
q_pkg_config(Brovella "Driving a gauge and scanning stage over a serial port, from C" "" "")
# The class libraries' headers are C++20.
q_pkg_config(Ambrule "Instrument-server classes: names, messages, attributes, requests, logging, threads" "" -std=c++20)
q_pkg_config(Kellant "Client of an instrument's device service by remote procedure call" Ambrule -std=c++20)

configure_file(${CMAKE_CURRENT_LIST_DIR}/package/QuorlandsConfig.cmake.in ${q_package}/QuorlandsConfig.cmake @ONLY)
write_basic_package_version_file(${q_package}/QuorlandsConfigVersion.cmake VERSION ${PROJECT_VERSION}
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${q_package}/QuorlandsConfig.cmake ${q_package}/QuorlandsConfigVersion.cmake DESTINATION ${q_cmake_dir})
