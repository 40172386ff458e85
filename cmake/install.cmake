# What `cmake --install` puts where, and the Windows zip.
#
# On Linux the usual places under the prefix: the program in bin, the manual pages (English and
# Hungarian) under share/man, the README and the licence in share/doc/haromszog. The Windows
# zip holds haromszog.exe, the README and the licence side by side in one folder. Tests and
# benchmarks are never installed.
include(GNUInstallDirs)

if(WIN32)
    install(TARGETS haromszog RUNTIME DESTINATION .)
    install(FILES README.md LICENSE DESTINATION .)

    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-windows-x86_64")
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
    set(CPACK_PACKAGE_VENDOR "The haromszog authors")
    set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
    include(CPack)
else()
    install(TARGETS haromszog RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES man/haromszog.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES man/hu/haromszog.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/hu/man1)
    install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
