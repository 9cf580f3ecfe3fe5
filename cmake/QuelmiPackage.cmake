# `make package`: a Debian package of the program (CPack's DEB generator) with
# its desktop entry, icons, AppStream metadata, copyright and changelog under
# /usr. dpkg-shlibdeps computes the shared-library dependencies; the packages
# the program needs at run time without linking them are named here.

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/quelmi.metainfo.xml
        DESTINATION share/metainfo RENAME cn.quelmi.Quelmi.metainfo.xml)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION share/doc/quelmi)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/quelmi.1)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
execute_process(COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/packaging/changelog
                OUTPUT_FILE ${PROJECT_BINARY_DIR}/packaging/changelog.gz
                RESULT_VARIABLE _changelog_gzip)
if(NOT _changelog_gzip EQUAL 0)
  message(FATAL_ERROR "gzip of the package changelog failed")
endif()
install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION share/doc/quelmi)
execute_process(COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/quelmi.1
                OUTPUT_FILE ${PROJECT_BINARY_DIR}/packaging/quelmi.1.gz
                RESULT_VARIABLE _manual_gzip)
if(NOT _manual_gzip EQUAL 0)
  message(FATAL_ERROR "gzip of the manual page failed")
endif()
install(FILES ${PROJECT_BINARY_DIR}/packaging/quelmi.1.gz DESTINATION share/man/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quelmi)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quelmi")
set(CPACK_PACKAGE_CONTACT "Quelmi developers <packaging@quelmi.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "prepaid network-telephone client")
set(CPACK_PACKAGE_DESCRIPTION
    "Desktop client of the Quelmi prepaid network-telephone service: after\n\
signing in it calls mobile and landline numbers in mainland China over SIP,\n\
keeps an address book with up to five numbers per contact and a call\n\
history, and shows the account's balance. Its interface is in Simplified\n\
Chinese.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Run-time needs no library link shows: the Qt platform plug-ins, the face the
# interface asks for, the G.729 codec mediastreamer loads (on Debian 12 it is
# built on libbcg729, which has no separate plug-in package) and the sound
# server's client library.
# The engine library is opened when the engine first starts, not linked, so no
# link shows it either: its package is named after its run-time name.
get_filename_component(_engine_library ${QUELMI_LIBLINPHONE} REALPATH)
get_filename_component(_engine_library ${_engine_library} NAME)
string(REGEX REPLACE "^liblinphone\\.so\\.([0-9]+).*$" "liblinphone\\1" _engine_package "${_engine_library}")
if(NOT _engine_package MATCHES "^liblinphone[0-9]+$")
  message(FATAL_ERROR "no package name for the engine library ${_engine_library}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${_engine_package}, qt6-qpa-plugins, fonts-wqy-microhei, libbcg729-0, libpulse0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "")
include(CPack)
