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

# The copyright file in Debian's machine-readable format: our licence, taken
# from LICENSE, and that of the font whose subsets every PDF embeds.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
if(NOT license MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.*)$")
  message(FATAL_ERROR "LICENSE does not start with the licence's name and the copyright line")
endif()
set(TALLORA_COPYRIGHT "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" license)
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " TALLORA_LICENSE_TEXT " ${license}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
configure_file(${PROJECT_SOURCE_DIR}/cmake/copyright.in ${CMAKE_BINARY_DIR}/doc/copyright @ONLY)

set(TALLORA_PACKAGE_MAINTAINER "Tallora maintainers <maintainers@users.noreply.c-seed-180fdb92.example>"
    CACHE STRING "The Maintainer field of the Debian package")

# CHANGELOG.md as the Debian changelog a native package carries, compressed
# as Debian wants it.
set(tallora_changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(
  OUTPUT ${tallora_changelog}
  COMMAND sh -c "\"$1\" \"$2\" \"$3\" \"$4\" > \"$5\" && gzip -9nf \"$5\"" sh
          ${PROJECT_SOURCE_DIR}/scripts/debian-changelog.sh ${PROJECT_SOURCE_DIR}/CHANGELOG.md
          ${PROJECT_NAME} ${TALLORA_PACKAGE_MAINTAINER} ${CMAKE_BINARY_DIR}/doc/changelog
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/scripts/debian-changelog.sh
  VERBATIM)
add_custom_target(changelog ALL DEPENDS ${tallora_changelog})

if(NOT CMAKE_OBJCOPY)
  message(FATAL_ERROR "objcopy not found: install the Debian package binutils")
endif()
install(TARGETS tallora tallora-pdf RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (--strip, and the package) also drops the .comment
# section, the compilers' names, which strip keeps.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program $<TARGET_FILE_NAME:tallora> $<TARGET_FILE_NAME:tallora-pdf>)
      set(bindir \"${CMAKE_INSTALL_BINDIR}\")
      if(NOT IS_ABSOLUTE \"\${bindir}\")
        set(bindir \"\${CMAKE_INSTALL_PREFIX}/\${bindir}\")
      endif()
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                              \"\$ENV{DESTDIR}\${bindir}/\${program}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")
install(FILES ${tallora_compressed_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md ${CMAKE_BINARY_DIR}/doc/copyright ${tallora_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES docs/worksheet-page.png docs/answer-key.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(FILES completion/tallora completion/tallora-pdf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
# The web page as a service, installed but not enabled.
configure_file(${PROJECT_SOURCE_DIR}/web/tallora-serve.service.in ${CMAKE_BINARY_DIR}/tallora-serve.service @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/tallora-serve.service DESTINATION lib/systemd/system)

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
# The PDFs are drawn in DejaVu Sans Mono, which they embed; printing to CUPS
# needs only the library, lp and lpstat are for the user.
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-dejavu-core)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS cups-client)
include(CPack)
