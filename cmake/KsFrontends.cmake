# The SANE frontends that the end-to-end tests run: the first scanimage and
# saned on PATH unless named here, for example Debian's arm64 frontends of a
# cross build (tools/test-arm64) or a frontend built from source:
#   -DKS_SCANIMAGE=/path/to/scanimage -DKS_SANED=/path/to/saned
# Tests call them by name, in their own commands and in shell scripts, so
# every test runs with a folder in front of PATH that holds just these two.
find_program(KS_SCANIMAGE scanimage DOC "scanimage that the end-to-end tests run")
find_program(KS_SANED saned PATHS /usr/sbin /sbin DOC "saned that the end-to-end tests run")
set(KS_FRONTEND_DIR ${CMAKE_BINARY_DIR}/frontends)
file(REMOVE_RECURSE ${KS_FRONTEND_DIR})
file(MAKE_DIRECTORY ${KS_FRONTEND_DIR})
foreach(tool SCANIMAGE SANED)
  string(TOLOWER ${tool} name)
  if(KS_${tool})
    file(CREATE_LINK ${KS_${tool}} ${KS_FRONTEND_DIR}/${name} SYMBOLIC)
  endif()
endforeach()

# Every test that ctest runs from the build folder gets the folder in front
# of PATH (ctest reads this file with the test list); the GoogleTest binaries
# of ks_add_gtest() also carry it as a test property, for ctest runs from a
# folder below.
file(WRITE ${CMAKE_BINARY_DIR}/frontends.cmake
     "set(ENV{PATH} \"${KS_FRONTEND_DIR}:\$ENV{PATH}\")\n")
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/frontends.cmake)
