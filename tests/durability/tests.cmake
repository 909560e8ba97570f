# SPDX-License-Identifier: MIT
# Watches the real command-line program's system calls: every file it puts in place is
# flushed before its rename, and its folder after.
mantelix_add_test(durability_tests SOURCES durability/DurabilityTest.cpp LIBS mantelix_platform)
target_compile_definitions(durability_tests PRIVATE MANTELIX_CLI="$<TARGET_FILE:mantelix-cli>")
add_dependencies(durability_tests mantelix-cli)
# g++ 12 with the sanitizers sees an uninitialised member inside <regex>'s own code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(durability_tests PRIVATE -Wno-maybe-uninitialized)
endif()
