# Installation of the store for host programs: `cmake --install build --prefix DIR` puts
#   include/tessel/   the headers a host reaches from store/persistence/tessel.h (and the log
#                     writer's, with which a host places the log), nothing else
#   lib/              the static libraries tessel, kt_agent and kt_platform
#   lib/cmake/Tessel/ the CMake package: find_package(Tessel CONFIG) gives Tessel::tessel,
#                     Tessel::kt_agent and Tessel::kt_platform with their own dependencies
#   lib/pkgconfig/    tessel.pc
#   bin/              ktprereqhandler and, where it is built, the store's shell tessel
# Both package files find the prefix from where they lie, so the tree may be moved.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TESSEL_INCLUDE_SUBDIR tessel)
set(TESSEL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tessel)

# The headers reachable from the given ones through quoted includes, as paths relative to the
# source tree. Internal headers stay out of the installed tree, so reaching one is an error.
function(tessel_public_header_closure out)
  set(pending ${ARGN})
  set(found "")
  while(pending)
    list(POP_FRONT pending header)
    if(header IN_LIST found)
      continue()
    endif()
    if(header MATCHES "internal\\.h$")
      message(FATAL_ERROR "public header set reaches the internal header ${header}")
    endif()
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${header})
      message(FATAL_ERROR "public header set names ${header}, which does not exist")
    endif()
    list(APPEND found ${header})
    file(STRINGS ${PROJECT_SOURCE_DIR}/${header} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" included "${line}")
      list(APPEND pending ${included})
    endforeach()
  endwhile()
  list(SORT found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

tessel_public_header_closure(TESSEL_PUBLIC_HEADERS
  store/persistence/tessel.h
  agent/logging/logwriter.h)
# Re-run the scan when any of them changes.
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${TESSEL_PUBLIC_HEADERS})
foreach(header IN LISTS TESSEL_PUBLIC_HEADERS)
  get_filename_component(headerDir ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header}
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${TESSEL_INCLUDE_SUBDIR}/${headerDir}
          COMPONENT Development)
endforeach()

install(TARGETS tessel kt_agent kt_platform
        EXPORT TesselTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${TESSEL_INCLUDE_SUBDIR})
install(EXPORT TesselTargets
        NAMESPACE Tessel::
        DESTINATION ${TESSEL_CMAKE_DIR}
        COMPONENT Development)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TesselConfig.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/TesselConfig.cmake
                              INSTALL_DESTINATION ${TESSEL_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/TesselConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION}
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/TesselConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/TesselConfigVersion.cmake
        DESTINATION ${TESSEL_CMAKE_DIR}
        COMPONENT Development)

# tessel.pc: the prefix is taken from the file's own place (pkg-config's pcfiledir).
file(RELATIVE_PATH TESSEL_PC_TO_PREFIX
     /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" TESSEL_PC_TO_PREFIX "${TESSEL_PC_TO_PREFIX}")
set(TESSEL_VERSION ${PROJECT_VERSION})
configure_file(${CMAKE_CURRENT_LIST_DIR}/tessel.pc.in ${CMAKE_CURRENT_BINARY_DIR}/tessel.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tessel.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT Development)

install(TARGETS ktprereqhandler RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)

# The store's shell is defined in a directory of its own; whether it is built is known only once
# every directory has been read, so the rule is made at the end of the top-level directory.
function(tessel_install_shell)
  if(TARGET tessel_shell)
    install(TARGETS tessel_shell RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
  endif()
endfunction()
cmake_language(DEFER CALL tessel_install_shell)
