# cmake -DPROGRAMS="a;b" -P CheckNoGui.cmake: none of the programs loads Qt Gui, nor DBus through
# it (a headless box has no display stack to give them).
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ldd ${program} OUTPUT_VARIABLE libs RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ldd ${program} failed")
  endif()
  foreach(lib libQt6Gui libQt6DBus libQt6Widgets libxcb libGL)
    if(libs MATCHES "${lib}")
      message(FATAL_ERROR "${program} loads ${lib}:\n${libs}")
    endif()
  endforeach()
  message(STATUS "${program}: no Qt Gui")
endforeach()
