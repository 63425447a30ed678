# Install rules, the CMake and pkg-config packages, and the Debian package.
# Everything lands relative to the prefix, so the tree can be moved whole.
# Folders (GNUInstallDirs, FLEET_BIN_TO_LIB, FLEET_BIN_TO_DATA) are set by
# the top-level file, which the programs need before this runs.
include(CMakePackageConfigHelpers)
file(RELATIVE_PATH FLEET_PC_TO_PREFIX /x/${CMAKE_INSTALL_LIBDIR}/pkgconfig /x)

# The five deliverables and what they need at run time.
set(FLEET_DELIVERABLES quorlin vessick brenlow zephtal_common zephtal_custom)
set(FLEET_RUNTIME_LIBS winport dralcet skennow wirrock talvane ornmere)
foreach(lib ${FLEET_DELIVERABLES} ${FLEET_RUNTIME_LIBS})
  set_target_properties(${lib} PROPERTIES INSTALL_RPATH "$ORIGIN")
endforeach()
# Imported targets carry the include folder and the deliverable each links
# (quorlin vessick, brenlow quorlin, the plug-ins brenlow).
set(FLEET_LINKS_quorlin vessick)
set(FLEET_LINKS_brenlow quorlin)
set(FLEET_LINKS_zephtal_common brenlow)
set(FLEET_LINKS_zephtal_custom brenlow)
foreach(lib ${FLEET_DELIVERABLES})
  target_include_directories(${lib} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  foreach(dep ${FLEET_LINKS_${lib}})
    target_link_libraries(${lib} INTERFACE $<INSTALL_INTERFACE:fleetcore::${dep}>)
  endforeach()
endforeach()
install(TARGETS ${FLEET_DELIVERABLES} EXPORT fleetcoreTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
# Needed at run time only: found through the deliverables' RUNPATH.
install(TARGETS ${FLEET_RUNTIME_LIBS} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

# Public headers: each stands alone, so they install flat under fleetcore/.
# A new public header is one more line here.
install(FILES
  include/fleetcore/types.h
  Client/Network/quorlin/quorlin_api.h
  Client/Network/vessick/vessick_api.h
  Client/brenlow/brenlow_api.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/fleetcore)

# The host program, the simulated platform as a program, and the video the
# demo device streams.
set_target_properties(fleet_host fleet_sim_program PROPERTIES INSTALL_RPATH "$ORIGIN/${FLEET_BIN_TO_LIB}")
install(TARGETS fleet_host fleet_sim_program RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${FLEET_DEMO_VIDEO} DESTINATION ${CMAKE_INSTALL_DATADIR}/fleetcore)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# find_package(fleetcore CONFIG): fleetcore::quorlin and the others.
set(FLEET_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/fleetcore)
install(EXPORT fleetcoreTargets NAMESPACE fleetcore:: DESTINATION ${FLEET_CMAKE_DIR})
configure_package_config_file(cmake/package/fleetcoreConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/package/fleetcoreConfig.cmake INSTALL_DESTINATION ${FLEET_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/package/fleetcoreConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/package/fleetcoreConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/package/fleetcoreConfigVersion.cmake
        DESTINATION ${FLEET_CMAKE_DIR})

# pkg-config: fleetcore-NAME.pc, relocatable through ${pcfiledir}.
foreach(lib ${FLEET_DELIVERABLES})
  set(FLEET_PC_LIB ${lib})
  configure_file(cmake/package/fleetcore.pc.in ${CMAKE_CURRENT_BINARY_DIR}/package/fleetcore-${lib}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/package/fleetcore-${lib}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

# cpack -G DEB: the install above as one Debian package; its dependencies
# come from the Debian packages of the libraries it links (dpkg-shlibdeps).
set(CPACK_PACKAGE_NAME fleetcore)
set(CPACK_PACKAGE_VENDOR "fleetcore")
set(CPACK_PACKAGE_CONTACT "fleetcore maintainers <fleetcore@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Client-side core of a fleet-management platform")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
include(CPack)
