# `cmake --install` (GNUInstallDirs; DESTDIR and --prefix apply) and the
# Debian package that `cpack -G DEB` makes of the same files.
include(GNUInstallDirs)

# Man pages go in compressed, as Debian keeps them; man reads them either way.
set(tallora_man_pages tallora.1 tallora-pdf.1)
set(tallora_compressed_man_pages "")
foreach(page ${tallora_man_pages})
  set(compressed ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" sh ${PROJECT_SOURCE_DIR}/docs/${page} ${compressed}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/${page}
    VERBATIM)
  list(APPEND tallora_compressed_man_pages ${compressed})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${tallora_compressed_man_pages})

install(TARGETS tallora tallora-pdf RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${tallora_compressed_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES docs/worksheet-page.png docs/answer-key.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(FILES completion/tallora completion/tallora-pdf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

set(TALLORA_PACKAGE_MAINTAINER "Tallora maintainers <maintainers@users.noreply.c-seed-180fdb92.example>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TALLORA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arithmetic practice worksheets for the printer")
set(CPACK_PACKAGE_DESCRIPTION
    "Tallora prints arithmetic practice worksheets: pages of addition, subtraction,
multiplication or division problems with random numbers to the rules a teacher
chooses (digits, carrying, borrowing, remainders), and an answer key. The
options are chosen on one keyboard form in the terminal, or given on the
command line for batches of different sheets. Jobs go to an Epson-compatible
printer as raw bytes, to CUPS, or into PDF files that say how to print the
same sheet again. tallora-pdf draws a saved printer stream as PDF or PNG.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TALLORA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups-client, fonts-dejavu-core")
include(CPack)
