# Options every target of the project shares: link vuno_options to get them.
add_library(vuno_options INTERFACE)
target_compile_features(vuno_options INTERFACE cxx_std_20)
target_compile_options(vuno_options INTERFACE
  -Wall -Wextra -Wpedantic -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual)
target_compile_definitions(vuno_options INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_USE_QSTRINGBUILDER
  QT_DISABLE_DEPRECATED_BEFORE=0x060400)
# The optimised build with debug information keeps only the line tables: enough for a backtrace and the sanitizers'
# reports with their files and lines, at a fraction of the compile and link time and size of full debug information
# (a Debug build keeps it all).
target_compile_options(vuno_options INTERFACE $<$<CONFIG:RelWithDebInfo>:-g1>)
include(CheckLinkerFlag)
# mold links a test program, which takes in the whole app, in a fraction of the time of ld.
check_linker_flag(CXX -fuse-ld=mold VUNO_HAVE_MOLD)
if(VUNO_HAVE_MOLD)
  target_link_options(vuno_options INTERFACE -fuse-ld=mold)
endif()
# Paths in the debug information and in __FILE__ are written relative to the source folder, the same from any clone.
target_compile_options(vuno_options INTERFACE -ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)
if(VUNO_WERROR)
  target_compile_options(vuno_options INTERFACE -Werror)
endif()
if(VUNO_SANITIZE)
  # -O1, as the sanitizers advise: it halves the compile time of the instrumented code against -O2 and keeps their
  # reports exact.
  target_compile_options(vuno_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
    $<$<CONFIG:RelWithDebInfo>:-O1>)
  target_link_options(vuno_options INTERFACE -fsanitize=address,undefined)
  # GCC's flow analysis misreads the sanitizers' instrumentation and warns of
  # values "maybe used uninitialized" in Qt's own inline code (an optional
  # QByteArray moved in); AddressSanitizer checks the real thing at run time.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(vuno_options INTERFACE -Wno-maybe-uninitialized)
  endif()
endif()

# Adds every direct sub-folder of the current source folder that has a CMakeLists.txt.
function(vuno_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# vuno_add_test(NAME name SOURCES a.cpp ... LIBS lib ...)
# One QtTest executable registered with CTest, run headless and loopback-only.
function(vuno_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE vuno_options vuno_test_support Qt6::Test ${T_LIBS})
  if(VUNO_SANITIZE)
    add_test(NAME ${T_NAME} COMMAND ${CMAKE_SOURCE_DIR}/cmake/sanitized-test.sh $<TARGET_FILE:${T_NAME}>)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(environment "QT_QPA_PLATFORM=offscreen;VUNO_NET_LOOPBACK_ONLY=1;LC_ALL=C.UTF-8;LANG=C.UTF-8;TZ=Africa/Dakar;QT_LOGGING_RULES=qt.qpa.*=false")
  if(VUNO_SANITIZE)
    # A finding stops the program, so CTest reports it as a failure.
    list(APPEND environment "ASAN_OPTIONS=halt_on_error=1" "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${environment}")
endfunction()
