# The 32-bit Windows build (preset win32, toolchain cmake/win32-toolchain.cmake): GoogleTest from
# its sources, the tests run under wine, and the ZIP package (cmake/win32_package.cmake).

if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
  message(FATAL_ERROR "The Windows build is the 32-bit one: the board maker's VEXO.dll is a 32-bit library")
endif()

# Debian ships GoogleTest as sources only for other targets than the host.
set(VEXO_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources, built for the target")
if(VEXO_BUILD_TESTS)
  if(NOT EXISTS ${VEXO_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources in ${VEXO_GTEST_SOURCE_DIR} (Debian package googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${VEXO_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

# Tests and test discovery run the programs through scripts/wine-run with a wine prefix of this
# build directory. Its temporary directory lies inside the build directory too, on wine's drive
# Z: like the sources, so that the build's absolute paths stay valid from a test's temporary
# working directory.
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_HOST_WIN32)
  set(VEXO_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine CACHE PATH "Wine prefix of the tests")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-run ${VEXO_WINE_PREFIX})
  # The tests are listed when CTest runs, not at every link: the build needs no wine.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()
