# Installation on Linux (cmake --install) and the two Debian packages (cpack, generator DEB):
#   zelta-update    zelta-update and zelta-sim with their man pages, the documentation and the
#                   examples; no Qt, for headless gateways
#   zelta-updater   the wizard, its man page, desktop entry, icons and AppStream metadata;
#                   depends on zelta-update of the same version
# Every place is a GNUInstallDirs one, relative to CMAKE_INSTALL_PREFIX.

# The date of this version's release: the AppStream release, the man page of the wizard and the
# Debian changelog carry it.
set(ZELTA_RELEASE_DATE "2026-12-13")
set(ZELTA_RELEASE_DATE_RFC2822 "Sun, 13 Dec 2026 00:00:00 +0000")
set(ZELTA_APP_ID "com.orbel.ZeltaUpdater")

include(GNUInstallDirs)
# Documentation goes with the command-line package, in that package's directory as Debian has it.
set(ZELTA_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/zelta-update)

set(ZELTA_CLI_COMPONENT zelta-update)
set(ZELTA_GUI_COMPONENT zelta-updater)
set(ZELTA_LINUX_DIR ${PROJECT_SOURCE_DIR}/packaging/linux)
set(ZELTA_MAN_DIR ${CMAKE_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${ZELTA_MAN_DIR})

# --- man pages -------------------------------------------------------------------------------
# zelta-update(1) and zelta-sim(1) are made by help2man from the programs' own --help and
# --version (in English), with a hand-written include for what --help does not say. The wizard
# shows its usage in a message box, so its page is written by hand.
# Sanitizer builds leave them out: their programs are not what gets installed.
if(ZELTA_SANITIZE STREQUAL "")
    find_program(ZELTA_HELP2MAN help2man)
endif()
find_program(ZELTA_GZIP gzip REQUIRED)
option(ZELTA_REQUIRE_MAN_PAGES "Fail when help2man is missing instead of leaving the man pages out"
       OFF)
if(NOT ZELTA_HELP2MAN AND ZELTA_REQUIRE_MAN_PAGES)
    message(FATAL_ERROR "help2man not found (scripts/install-deps --package installs it)")
endif()

set(ZELTA_MAN_PAGES "")
function(zelta_help2man target name)
    set(page ${ZELTA_MAN_DIR}/${target}.1)
    set(include ${ZELTA_LINUX_DIR}/man/${target}.h2m)
    add_custom_command(
        OUTPUT ${page}.gz
        COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 LANG=C.UTF-8 LC_MESSAGES= LANGUAGE=
                ${ZELTA_HELP2MAN} --no-info --section=1 "--name=${name}" --include=${include}
                --output=${page} $<TARGET_FILE:${target}>
        COMMAND ${ZELTA_GZIP} -9nf ${page}
        DEPENDS ${target} ${include}
        COMMENT "Man page ${target}(1) from ${target} --help"
        VERBATIM)
    set(ZELTA_MAN_PAGES ${ZELTA_MAN_PAGES} ${page}.gz PARENT_SCOPE)
endfunction()

if(ZELTA_HELP2MAN)
    zelta_help2man(zelta-update "update the firmware of a Zelta network module over TCP")
    zelta_help2man(zelta-sim "simulated Zelta network module for trying and testing the updaters")
    install(FILES ${ZELTA_MAN_DIR}/zelta-update.1.gz ${ZELTA_MAN_DIR}/zelta-sim.1.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${ZELTA_CLI_COMPONENT})
endif()
if(TARGET ZeltaUpdater)
    configure_file(${ZELTA_LINUX_DIR}/man/ZeltaUpdater.1.in ${ZELTA_MAN_DIR}/ZeltaUpdater.1 @ONLY)
    add_custom_command(
        OUTPUT ${ZELTA_MAN_DIR}/ZeltaUpdater.1.gz
        COMMAND ${ZELTA_GZIP} -9nc ${ZELTA_MAN_DIR}/ZeltaUpdater.1 > ${ZELTA_MAN_DIR}/ZeltaUpdater.1.gz
        DEPENDS ${ZELTA_MAN_DIR}/ZeltaUpdater.1
        COMMENT "Man page ZeltaUpdater(1)")
    list(APPEND ZELTA_MAN_PAGES ${ZELTA_MAN_DIR}/ZeltaUpdater.1.gz)
    install(FILES ${ZELTA_MAN_DIR}/ZeltaUpdater.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            COMPONENT ${ZELTA_GUI_COMPONENT})
endif()
add_custom_target(zelta-man ALL DEPENDS ${ZELTA_MAN_PAGES})

# --- programs --------------------------------------------------------------------------------
install(TARGETS zelta-update zelta-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT ${ZELTA_CLI_COMPONENT})
if(TARGET ZeltaUpdater)
    install(TARGETS ZeltaUpdater RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
            COMPONENT ${ZELTA_GUI_COMPONENT})
endif()

# --- documentation: README, changelog, examples; Debian's copyright and changelog --------------
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${ZELTA_DOC_DIR} COMPONENT ${ZELTA_CLI_COMPONENT})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/examples/sn_mac.txt
              ${PROJECT_SOURCE_DIR}/packaging/examples/inventory.txt
        DESTINATION ${ZELTA_DOC_DIR}/examples COMPONENT ${ZELTA_CLI_COMPONENT})

set(ZELTA_DEBIAN_CHANGELOGS "")
foreach(component IN ITEMS ${ZELTA_CLI_COMPONENT} ${ZELTA_GUI_COMPONENT})
    if(component STREQUAL ZELTA_GUI_COMPONENT AND NOT TARGET ZeltaUpdater)
        continue()
    endif()
    set(ZELTA_DEB_PACKAGE ${component})
    set(changelog ${CMAKE_BINARY_DIR}/debian/${component}/changelog)
    configure_file(${ZELTA_LINUX_DIR}/changelog.Debian.in ${changelog} @ONLY)
    add_custom_command(
        OUTPUT ${changelog}.gz
        COMMAND ${ZELTA_GZIP} -9nc ${changelog} > ${changelog}.gz
        DEPENDS ${changelog})
    list(APPEND ZELTA_DEBIAN_CHANGELOGS ${changelog}.gz)
    install(FILES ${ZELTA_LINUX_DIR}/copyright ${changelog}.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${component} COMPONENT ${component})
endforeach()
add_custom_target(zelta-debian-changelogs ALL DEPENDS ${ZELTA_DEBIAN_CHANGELOGS})

# --- desktop entry, icons, AppStream metadata ----------------------------------------------
if(TARGET ZeltaUpdater)
    install(FILES ${ZELTA_LINUX_DIR}/${ZELTA_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT ${ZELTA_GUI_COMPONENT})
    foreach(size IN ITEMS 16 24 32 48 64 128 256)
        install(FILES ${PROJECT_SOURCE_DIR}/resources/images/128_${size}.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
                RENAME ${ZELTA_APP_ID}.png COMPONENT ${ZELTA_GUI_COMPONENT})
    endforeach()
    configure_file(${ZELTA_LINUX_DIR}/${ZELTA_APP_ID}.metainfo.xml.in
                   ${CMAKE_BINARY_DIR}/${ZELTA_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/${ZELTA_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT ${ZELTA_GUI_COMPONENT})
endif()

# --- Debian packages -----------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelta-update)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Orbel)
set(CPACK_PACKAGE_CONTACT "Orbel <support@orbel.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${ZELTA_CLI_COMPONENT})
if(TARGET ZeltaUpdater)
    list(APPEND CPACK_COMPONENTS_ALL ${ZELTA_GUI_COMPONENT})
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_ZELTA-UPDATE_PACKAGE_NAME zelta-update)
set(CPACK_COMPONENT_ZELTA-UPDATE_DESCRIPTION
    "firmware update of Zelta network modules from the command line
zelta-update updates the firmware of the Zelta network module inside
broadcast data devices over TCP, without asking anything: it reads the
module, decides whether the image may and needs to be flashed, replaces
the update loader when needed, flashes the image, checks the version and
restores a lost MAC address. Exit codes and JSON Lines events make it
usable from scripts and configuration management.
.
zelta-sim, a simulated module, is included for trying and testing.")

set(CPACK_DEBIAN_ZELTA-UPDATER_PACKAGE_NAME zelta-updater)
set(CPACK_DEBIAN_ZELTA-UPDATER_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_ZELTA-UPDATER_PACKAGE_DEPENDS "zelta-update (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_ZELTA-UPDATER_DESCRIPTION
    "wizard that flashes new firmware into Zelta network modules
ZeltaUpdater guides through the firmware update of the Zelta network
module inside broadcast data devices over TCP: connection, device
information, update-loader check and the update itself, with progress,
a log of every run and the repair of a lost MAC address.")

include(CPack)
