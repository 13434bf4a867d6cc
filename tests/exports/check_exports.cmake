# Fails unless MODULE exports exactly the names in EXPECTED (a list), in any order.
#   ELF: the defined names of the dynamic symbol table (TOOL is nm).
#   PE:  the name table of the export directory (TOOL is objdump). The names stand there as
#        the linker wrote them, so a decorated name (_VEXOIOCtl, VEXOIOCtl@28) fails.
# Run as: cmake -DFORMAT=elf|pe -DTOOL=... -DMODULE=... -DEXPECTED=a;b -P check_exports.cmake
if(FORMAT STREQUAL "pe")
  execute_process(COMMAND ${TOOL} -p ${MODULE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
else()
  execute_process(COMMAND ${TOOL} -D --defined-only ${MODULE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TOOL} failed on ${MODULE}")
endif()

string(REPLACE ";" "," dump "${dump}")
string(REPLACE "\n" ";" lines "${dump}")
set(exported)
set(in_table FALSE)
foreach(line IN LISTS lines)
  if(FORMAT STREQUAL "pe")
    if(line MATCHES "\\[Ordinal/Name Pointer\\] Table")
      set(in_table TRUE)
    elseif(in_table AND line MATCHES "^[ \t]*\\[ *[0-9]+\\] (.+)$")
      list(APPEND exported "${CMAKE_MATCH_1}")
    elseif(in_table)
      set(in_table FALSE)
    endif()
  elseif(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
    list(APPEND exported "${CMAKE_MATCH_1}")
  endif()
endforeach()

list(SORT exported)
set(wanted ${EXPECTED})
list(SORT wanted)
if(NOT exported STREQUAL wanted)
  message(FATAL_ERROR "${MODULE} exports [${exported}], expected exactly [${wanted}]")
endif()
message(STATUS "${MODULE} exports exactly [${exported}]")
