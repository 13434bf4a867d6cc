# The Windows package: `cmake --build --preset win32 --target package` makes
# vexoio-<version>-win32.zip with
#   vexoio.exe              the program
#   simulator/VEXO.dll      the board simulator, in a directory of its own so that unpacking
#                           never overwrites the board maker's VEXO.dll beside vexoio.exe
#   firmware/               the sample firmware (ini files, out files, images)
#   examples/SampleExt.dll  the sample extension (copy it into vexoextdlls\ to load it)
#   README.txt              how to run against the simulator and against the real library
install(TARGETS vexoio RUNTIME DESTINATION .)
install(TARGETS boardsim LIBRARY DESTINATION simulator RUNTIME DESTINATION simulator)
install(TARGETS sample_extension LIBRARY DESTINATION examples RUNTIME DESTINATION examples)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/boardsim/firmware/ DESTINATION firmware)

# The read-me with the line ends of Windows.
file(READ ${CMAKE_CURRENT_LIST_DIR}/win32_package_readme.txt vexo_readme)
string(REPLACE "\n" "\r\n" vexo_readme "${vexo_readme}")
string(REPLACE "@VERSION@" "${PROJECT_VERSION}" vexo_readme "${vexo_readme}")
file(WRITE ${CMAKE_BINARY_DIR}/package/README.txt "${vexo_readme}")
install(FILES ${CMAKE_BINARY_DIR}/package/README.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME vexoio)
set(CPACK_PACKAGE_VENDOR "vexoio")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win32)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
