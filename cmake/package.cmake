# The Debian package, built by scripts/package (cpack -G DEB). Its
# dependencies come from dpkg-shlibdeps, its name and version from the project.

set(VB_PACKAGE_MAINTAINER "vertretungsbot maintainers <vertretungsbot@example.org>"
    CACHE STRING "the Maintainer field of the Debian package: Name <address>")
set(VB_PACKAGE_RELEASE "1" CACHE STRING "the Debian revision of the package")

set(vb_package_doc ${CMAKE_CURRENT_BINARY_DIR}/package-doc)

# Debian wants a copyright file in every package's documentation folder.
file(WRITE ${vb_package_doc}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: vertretungsbot

Files: *
Copyright: 2026 the vertretungsbot authors
License: all-rights-reserved
 No licence has been granted for vertretungsbot: all rights are reserved by
 its authors.
")

# ... and a Debian changelog whose newest entry has the package's version.
# The date is fixed so that the same sources give the same package.
file(WRITE ${vb_package_doc}/changelog.Debian
"vertretungsbot (${PROJECT_VERSION}-${VB_PACKAGE_RELEASE}) unstable; urgency=medium

  * Package of vertretungsbot ${PROJECT_VERSION}.

 -- ${VB_PACKAGE_MAINTAINER}  Mon, 21 Dec 2026 00:00:00 +0000
")
add_custom_command(OUTPUT ${vb_package_doc}/changelog.Debian.gz
                   COMMAND ${VB_GZIP} -n -9 -f -k ${vb_package_doc}/changelog.Debian
                   DEPENDS ${vb_package_doc}/changelog.Debian
                   VERBATIM)
add_custom_target(vb_package_doc ALL DEPENDS ${vb_package_doc}/changelog.Debian.gz)
install(FILES ${vb_package_doc}/copyright ${vb_package_doc}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vertretungsbot)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VB_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "post a school's substitution plan into a Matrix room")
# The extended description; cpack indents it and puts the summary first.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"A one-shot tool for cron or a systemd timer: given today's and the next
day's substitution plan entries, it logs in to a Matrix homeserver, posts
one German message (HTML with a plain-text body) that lists every entry
into one room, logs out and exits. It keeps no state between runs.

vertretungsbot-post-plan makes the tool's two arguments from JSON plan
files; vertretungsbot-import writes those files from the exports of the
timetable programs Untis (monitor pages, GPU014.TXT) and Indiware (mobile
XML), read from files, a share or the school's web server. The package
creates the system account vertretungsbot,
/etc/quellwick/config.yaml from the example configuration and
/var/lib/vertretungsbot for the plan files, and installs a systemd service
and timer without enabling them. Examples of the units, a crontab line and
the configuration are in /usr/share/doc/vertretungsbot/examples.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VB_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VB_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# cpack adds the libraries' packages from dpkg-shlibdeps; postinst makes the
# account with adduser.
set(CPACK_DEBIAN_PACKAGE_DEPENDS adduser)
# postinst makes the account, the directories and the configuration; prerm
# stops the timer on removal; postrm, on purge, removes all of it but the account.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/postinst
    ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/prerm
    ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Control files with the modes dpkg-deb would give them (0644, scripts 0755).
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_THREADS 0)

# Only the package installs the units, in Debian 12's place for a package's
# units, and the template postinst makes /etc/quellwick/config.yaml from: a
# copy outside /usr/share/doc, which dpkg may be told to leave out. A source
# install (cmake --install, no component) leaves both out.
install(FILES contrib/vertretungsbot.service contrib/vertretungsbot.timer
              contrib/vertretungsbot-failure@.service
              contrib/vertretungsbot-updates.timer
        DESTINATION /lib/systemd/system COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES contrib/config.yaml.example
        DESTINATION ${CMAKE_INSTALL_DATADIR}/vertretungsbot COMPONENT deb EXCLUDE_FROM_ALL)
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/"
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};deb;/")
include(CPack)
