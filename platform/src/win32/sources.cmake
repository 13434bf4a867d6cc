# Included by platform/CMakeLists.txt in the Windows build: swaps every POSIX source of the
# platform library for its Win32 twin of the same name in this directory. A POSIX source without
# a twin must be standard C++; one that is not fails to compile here, which shows what is missing.
get_target_property(platform_sources platform SOURCES)
set(platform_selected_sources)
foreach(source IN LISTS platform_sources)
  get_filename_component(source_name ${source} NAME)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/src/win32/${source_name})
    list(APPEND platform_selected_sources src/win32/${source_name})
  else()
    list(APPEND platform_selected_sources ${source})
  endif()
endforeach()
set_property(TARGET platform PROPERTY SOURCES ${platform_selected_sources})
# A twin added later takes effect at the next build: the directory's change re-runs CMake.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/win32)
# Unicode entry points throughout (file names are UTF-8 in the program, UTF-16 for the system).
target_compile_definitions(platform PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE _WIN32_WINNT=0x0601)
# Pieces that only the Win32 twins share.
target_sources(platform PRIVATE src/win32/wide_text.cpp)
# Windows only: the hidden window that hears the session's end where the console's events do not
# come (see WatchTheSessionEnd); it takes the window library's functions from the loaded library.
target_sources(platform PRIVATE src/win32/session_watch.cpp)
