# What the Windows archive holds (cpack -G ZIP in the Windows build), in one folder: both
# programs; a README written for Windows users, the licence, the changelog, the manual pages and
# the example, every text with Windows line ends.
install(TARGETS zelmap zelmapw RUNTIME DESTINATION .)

set(zel_text_dir ${CMAKE_BINARY_DIR}/archive-text)
set(zel_crlf_script ${PROJECT_SOURCE_DIR}/cmake/crlf_text.cmake)

# The text file `source` under `name` in the archive, its line ends CR LF.
function(zel_windows_text source name)
  set(output ${zel_text_dir}/${name})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DOUTPUT=${output} -P ${zel_crlf_script}
    DEPENDS ${source} ${zel_crlf_script} VERBATIM)
  set_property(GLOBAL APPEND PROPERTY zel_windows_texts ${output})
endfunction()

zel_windows_text(${PROJECT_SOURCE_DIR}/packaging/README-windows.txt README.txt)
zel_windows_text(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt)
zel_windows_text(${PROJECT_SOURCE_DIR}/packaging/changelog CHANGES.txt)
foreach(example scene.tfw scene.fgd scene.doc)
  zel_windows_text(${PROJECT_SOURCE_DIR}/examples/${example} examples/${example})
endforeach()

# The manual pages as groff renders them for a terminal, without overstrikes or escapes.
find_program(ZEL_GROFF groff)
if(ZEL_GROFF)
  foreach(page zelmap zelmapw)
    set(rendered ${CMAKE_BINARY_DIR}/${page}.1.txt)
    add_custom_command(OUTPUT ${rendered}
      COMMAND ${ZEL_GROFF} -man -Tascii -P-cbou ${PROJECT_SOURCE_DIR}/man/${page}.1 > ${rendered}
      DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}.1 VERBATIM)
    zel_windows_text(${rendered} ${page}.txt)
  endforeach()
else()
  message(WARNING "groff not found: the Windows archive goes without the manual pages")
endif()

get_property(zel_texts GLOBAL PROPERTY zel_windows_texts)
add_custom_target(windows_texts ALL DEPENDS ${zel_texts})
install(DIRECTORY ${zel_text_dir}/ DESTINATION .)
