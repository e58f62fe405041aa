# What `cmake --install` puts where.
include(GNUInstallDirs)
install(TARGETS vertretungsbot RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
