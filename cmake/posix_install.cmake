# What cmake --install and the Debian package put where on POSIX systems: the programs, the
# manual pages and the changelog, the bash completion and the copyright.
include(GNUInstallDirs)
install(TARGETS zelmap zelmapw RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages and the changelog go compressed, as Debian's policy has them, where gzip is at
# hand; the pages plain otherwise.
find_program(ZEL_GZIP gzip)
function(zel_gzipped source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${ZEL_GZIP} -9nc ${source} > ${output}
    DEPENDS ${source} VERBATIM)
endfunction()
set(zel_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/zelmap)
if(ZEL_GZIP)
  foreach(page zelmap zelmapw)
    zel_gzipped(${PROJECT_SOURCE_DIR}/man/${page}.1 ${CMAKE_BINARY_DIR}/${page}.1.gz)
    list(APPEND zel_pages ${CMAKE_BINARY_DIR}/${page}.1.gz)
  endforeach()
  zel_gzipped(${PROJECT_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/changelog.gz)
  add_custom_target(compressed_docs ALL DEPENDS ${zel_pages} ${CMAKE_BINARY_DIR}/changelog.gz)
  install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${zel_docdir})
else()
  set(zel_pages ${PROJECT_SOURCE_DIR}/man/zelmap.1 ${PROJECT_SOURCE_DIR}/man/zelmapw.1)
endif()
install(FILES ${zel_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The bash completion, under each command's name, where bash-completion looks for it.
foreach(tool zelmap zelmapw)
  install(FILES ${PROJECT_SOURCE_DIR}/completion/zelmap DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions
          RENAME ${tool})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${zel_docdir})
# The programs are linked statically on purpose: a batch pays the start of a process for every
# raster. The overrides say so to lintian, and go in the Debian package only: cpack runs this
# script in its own staging install, which cmake --install does not.
configure_file(${PROJECT_SOURCE_DIR}/cmake/lintian_overrides.cmake.in lintian_overrides.cmake @ONLY)
set(CPACK_INSTALL_SCRIPTS ${CMAKE_BINARY_DIR}/lintian_overrides.cmake)
