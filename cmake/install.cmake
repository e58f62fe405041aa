# What `cmake --install` puts where; the Debian package is cmake/package.cmake.
include(GNUInstallDirs)

# The same modes whatever the umask of the machine that installs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS vertretungsbot vertretungsbot-import vertretungsbot-post-plan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (the package's) drops the compiler's .comment as well,
# as Debian's own packages do.
if(CMAKE_OBJCOPY)
  foreach(program IN ITEMS vertretungsbot vertretungsbot-import vertretungsbot-post-plan)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endif()")
  endforeach()
endif()
# Run by vertretungsbot-failure@.service, not by hand.
install(PROGRAMS contrib/vertretungsbot-mail-failure DESTINATION ${CMAKE_INSTALL_LIBEXECDIR})

# --- manual pages ----------------------------------------------------------------
# The sources name the documentation folder of a /usr install; the installed
# pages name the one of this prefix. They are gzipped as Debian wants them, -n
# keeping the name and time stamp out so that the package is reproducible.
find_program(VB_GZIP gzip REQUIRED)
set(vb_man_gzipped)
foreach(page IN ITEMS vertretungsbot.1 vertretungsbot-post-plan.1 vertretungsbot-import.1)
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/docs/${page})
  set(page_out ${CMAKE_CURRENT_BINARY_DIR}/man/${page})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  string(REPLACE "/usr/share/doc/vertretungsbot" "${CMAKE_INSTALL_FULL_DOCDIR}" text "${text}")
  # Rewritten only when it changes, so that a reconfigure rebuilds nothing.
  set(old_text "")
  if(EXISTS ${page_out})
    file(READ ${page_out} old_text)
  endif()
  if(NOT old_text STREQUAL text)
    file(WRITE ${page_out} "${text}")
  endif()
  add_custom_command(OUTPUT ${page_out}.gz
                     COMMAND ${VB_GZIP} -n -9 -f -k ${page_out}
                     DEPENDS ${page_out}
                     COMMENT "Compressing the manual page ${page}"
                     VERBATIM)
  list(APPEND vb_man_gzipped ${page_out}.gz)
endforeach()
add_custom_target(vb_man_pages ALL DEPENDS ${vb_man_gzipped})
install(FILES ${vb_man_gzipped} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# --- documentation and examples ---------------------------------------------------
install(FILES README.md docs/guide.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The troubleshooting guide is written beside the code; a configure before it
# exists installs without it (the install test says so), and adding it to
# docs/ reconfigures.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/docs)
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/docs/troubleshooting.md)
  install(FILES docs/troubleshooting.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  message(WARNING "docs/troubleshooting.md is missing: it will not be installed")
endif()
install(FILES
          contrib/config.yaml.example
          contrib/crontab.example
          contrib/vertretungsbot.service
          contrib/vertretungsbot.timer
          contrib/vertretungsbot-failure@.service
          contrib/vertretungsbot-updates.timer
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
