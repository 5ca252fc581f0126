# `cmake --install` lays qorn out as Debian lays out a library, so that both ABIs
# install side by side:
#   lib/<multiarch>/qorn.so               the shader library renderers load by that name
#   lib/<multiarch>/cmake/qorn/           the CMake package (find_package(qorn))
#   lib/<multiarch>/pkgconfig/qorn.pc     the same for pkg-config
#   include/qorn/                         mrWorley.h, mrmax.h, mi_interface.h
#   share/qorn/qorn.mi                    the shader's declaration
# (the tool adds bin/, the example library, the man page and the completion).
# The multiarch folder is used whatever the prefix, not only for /usr as GNUInstallDirs
# would: a prefix must hold both ABIs too.
if(NOT DEFINED CMAKE_INSTALL_LIBDIR AND CMAKE_LIBRARY_ARCHITECTURE)
  set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH "Object code libraries (lib/<multiarch>)")
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
set(QORN_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/qorn)
set(QORN_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/qorn)
# Paths between the installed folders, for the tool and the packages to find each other
# wherever the prefix is.
file(RELATIVE_PATH QORN_BIN_TO_LIBDIR /p/${CMAKE_INSTALL_BINDIR} /p/${CMAKE_INSTALL_LIBDIR})
file(RELATIVE_PATH QORN_LIBDIR_TO_DATADIR /p/${CMAKE_INSTALL_LIBDIR} /p/${QORN_INSTALL_DATADIR})
file(RELATIVE_PATH QORN_PACKAGE_TO_PREFIX /p/${CMAKE_INSTALL_LIBDIR}/cmake/qorn /p)
file(RELATIVE_PATH QORN_PC_TO_PREFIX /p/${CMAKE_INSTALL_LIBDIR}/pkgconfig /p)

install(TARGETS qorn LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES
    ${PROJECT_SOURCE_DIR}/renderer_api/mi_interface.h
    ${PROJECT_SOURCE_DIR}/noise/mrWorley.h
    ${PROJECT_SOURCE_DIR}/util/mrmax.h
  DESTINATION ${QORN_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/shader/qorn.mi DESTINATION ${QORN_INSTALL_DATADIR})
configure_file(${PROJECT_SOURCE_DIR}/cmake/qornConfig.cmake.in
  ${PROJECT_BINARY_DIR}/cmake/qornConfig.cmake @ONLY)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cmake/qornConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/cmake/qornConfig.cmake
    ${PROJECT_BINARY_DIR}/cmake/qornConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qorn)
configure_file(${PROJECT_SOURCE_DIR}/cmake/qorn.pc.in ${PROJECT_BINARY_DIR}/qorn.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qorn.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The same target inside this build, for the example shader library.
add_library(qorn_client INTERFACE)
target_include_directories(qorn_client INTERFACE ${QORN_PUBLIC_HEADER_DIRS})
target_link_libraries(qorn_client INTERFACE qorn)
add_library(qorn::qorn ALIAS qorn_client)

# `cpack -G DEB` in a build folder makes a Debian package of what `cmake --install` lays
# out, for the ABI of that build.
set(CPACK_PACKAGE_NAME qorn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "qorn maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cellular noise and wireframe shader library for an offline renderer, with qorn-render")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
