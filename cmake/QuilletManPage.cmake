# quillet_man_page(<target> <one-line description>): a man page made from the program's --help
# at build time (help2man), installed gzipped in share/man/man1. Without help2man, or in a cross
# build, there is none.
find_program(HELP2MAN help2man)
find_program(GZIP_PROGRAM gzip)
include(GNUInstallDirs)
function(quillet_man_page target description)
  if(NOT HELP2MAN OR NOT GZIP_PROGRAM)
    message(STATUS "help2man or gzip not found: no man page for ${target}")
    return()
  endif()
  if(CMAKE_CROSSCOMPILING)
    return() # the program cannot run here to print its --help (and Windows has no man pages)
  endif()
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${target}.1)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_LOGGING_RULES=*=false
            ${HELP2MAN} --no-info --version-string=${PROJECT_VERSION} --name=${description}
            --output=${page} $<TARGET_FILE:${target}>
    COMMAND ${GZIP_PROGRAM} -9nf ${page}
    DEPENDS ${target}
    COMMENT "Man page of ${target}"
    VERBATIM)
  add_custom_target(${target}-man ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
