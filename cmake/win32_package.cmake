# The Windows package: `cmake --build --preset win32 --target package` makes
# vexoio-<program version>-win32.zip with
#   vexoio.exe              the program
#   vexoextdlls/ExtTIRM.dll the calibration plug-in, loaded by vexoio.exe at every start
#   simulator/VEXO.dll      the board simulator, in a directory of its own so that unpacking
#                           never overwrites the board maker's VEXO.dll beside vexoio.exe
#   firmware/               the sample firmware (ini files, out files, images)
#   examples/SampleExt.dll  the sample extension (copy it into vexoextdlls\ to load it)
#   sdk/                    for extension writers: the interface headers (include/common/),
#                           the guide (extensions.txt) and the sample extension's source
#   README.txt              how to run against the simulator and against the real library,
#                           and how to calibrate the simulated bench
install(TARGETS vexoio RUNTIME DESTINATION .)
install(TARGETS ext_tirm LIBRARY DESTINATION vexoextdlls RUNTIME DESTINATION vexoextdlls)
install(TARGETS boardsim LIBRARY DESTINATION simulator RUNTIME DESTINATION simulator)
install(TARGETS sample_extension LIBRARY DESTINATION examples RUNTIME DESTINATION examples)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/boardsim/firmware/ DESTINATION firmware)

# What an extension is written from: the interface headers (valid C99 and C++), nothing of the
# program's own.
install(FILES
  ${PROJECT_SOURCE_DIR}/common/include/common/ext_ioctl.h
  ${PROJECT_SOURCE_DIR}/common/include/common/ext_message.h
  ${PROJECT_SOURCE_DIR}/common/include/common/vexo_call.h
  ${PROJECT_SOURCE_DIR}/common/include/common/printf_check.h
  DESTINATION sdk/include/common)
install(FILES
  ${PROJECT_SOURCE_DIR}/examples/sample_extension/sample_extension.cpp
  ${PROJECT_SOURCE_DIR}/examples/sample_extension/exports.def
  ${PROJECT_SOURCE_DIR}/examples/sample_extension/exports.map
  ${PROJECT_SOURCE_DIR}/examples/sample_extension/CMakeLists.txt
  DESTINATION sdk/sample_extension)

# Texts with the line ends of Windows.
function(vexo_windows_text source destination)
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  foreach(name IN LISTS ARGN)
    string(REPLACE "@${name}@" "${${name}}" text "${text}")
  endforeach()
  file(WRITE ${destination} "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()
# The SDK's guide: the interface as docs/extensions.md describes it, between a beginning and an
# end of its own that speak of the package's layout and of Windows commands instead of the
# source tree's.
file(READ ${PROJECT_SOURCE_DIR}/docs/extensions.md vexo_guide)
string(FIND "${vexo_guide}" "## Where the host finds extensions" vexo_interface_begin)
string(FIND "${vexo_guide}" "## Building an extension" vexo_interface_end)
if(vexo_interface_begin LESS 0 OR vexo_interface_end LESS vexo_interface_begin)
  message(FATAL_ERROR "docs/extensions.md has lost the headings that bound the interface")
endif()
math(EXPR vexo_interface_length "${vexo_interface_end} - ${vexo_interface_begin}")
string(SUBSTRING "${vexo_guide}" ${vexo_interface_begin} ${vexo_interface_length} INTERFACE)
string(REPLACE "common/include/common/" "sdk\\include\\common\\" INTERFACE "${INTERFACE}")
string(REPLACE "(`common/vexo_call.h`)" "(`sdk\\include\\common\\vexo_call.h`)" INTERFACE "${INTERFACE}")
string(REPLACE " (`bench/host/relay_latency_bench`)" "" INTERFACE "${INTERFACE}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/extensions.md)
vexo_windows_text(${CMAKE_CURRENT_LIST_DIR}/win32_sdk_extensions.txt ${CMAKE_BINARY_DIR}/package/extensions.txt
                  INTERFACE)
install(FILES ${CMAKE_BINARY_DIR}/package/extensions.txt DESTINATION sdk)

# The package carries the version the program reports at start-up ("VEXOIO Version ...").
file(STRINGS ${PROJECT_SOURCE_DIR}/host/core/startup.cpp vexo_version_line REGEX "VEXOIO Version [0-9.]+")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+" VEXO_PROGRAM_VERSION "${vexo_version_line}")
if(NOT VEXO_PROGRAM_VERSION)
  message(FATAL_ERROR "No program version in host/core/startup.cpp")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/host/core/startup.cpp)

set(VERSION ${VEXO_PROGRAM_VERSION})
vexo_windows_text(${CMAKE_CURRENT_LIST_DIR}/win32_package_readme.txt ${CMAKE_BINARY_DIR}/package/README.txt VERSION)
install(FILES ${CMAKE_BINARY_DIR}/package/README.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME vexoio)
set(CPACK_PACKAGE_VENDOR "vexoio")
set(CPACK_PACKAGE_VERSION ${VEXO_PROGRAM_VERSION})
set(CPACK_SYSTEM_NAME win32)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
