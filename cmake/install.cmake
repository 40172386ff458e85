# What `cmake --install` puts where, and the Windows zip.
#
# On Linux the usual places under the prefix: the program in bin, the manual pages (English and
# Hungarian) under share/man, the README and the licence in share/doc/haromszog, the README's
# pictures beside it in docs/, where its references point. The Windows zip holds haromszog.exe,
# its own README (README.txt, for Windows users) and the licence side by side in one folder.
# Tests and benchmarks are never installed.
include(GNUInstallDirs)
set(readme_pictures docs/haromszog-dialogue.png docs/haromszog-web.png)

if(WIN32)
    install(TARGETS haromszog RUNTIME DESTINATION .)
    # Plain text, which Notepad shows.
    install(FILES docs/README-windows.txt DESTINATION . RENAME README.txt)
    install(FILES LICENSE DESTINATION .)

    # `zip` packs haromszog-<version>-windows-x86_64.zip with the files in one folder (CPack is
    # not used: its zip keeps the build's file times).
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    set(zip_folder "${PROJECT_NAME}-${PROJECT_VERSION}-windows-x86_64")
    add_custom_target(zip
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/make_zip.py
                --cmake ${CMAKE_COMMAND} --build-dir ${CMAKE_BINARY_DIR}
                --source-dir ${PROJECT_SOURCE_DIR} --folder ${zip_folder}
        DEPENDS haromszog
        COMMENT "Packing ${zip_folder}.zip"
        VERBATIM)
else()
    install(TARGETS haromszog RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES man/haromszog.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES man/hu/haromszog.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/hu/man1)
    install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
    install(FILES ${readme_pictures} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
endif()
