# GoogleTest for the test programs: Debian's package natively; cross builds take it from the
# source tree Debian's googletest package ships, added once for every test folder.
# Sets VANTREL_GTEST (the library) and VANTREL_GTEST_MAIN (with its main()).
if(CMAKE_CROSSCOMPILING)
  if(NOT TARGET gtest)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  endif()
  set(VANTREL_GTEST gtest)
  set(VANTREL_GTEST_MAIN gtest gtest_main)
else()
  find_package(GTest REQUIRED)
  set(VANTREL_GTEST GTest::gtest)
  set(VANTREL_GTEST_MAIN GTest::gtest GTest::gtest_main)
endif()
