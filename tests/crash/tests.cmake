# SPDX-License-Identifier: MIT
# Kills the real command-line program at random moments of its runs.
mantelix_add_test(crash_tests SOURCES crash/CrashTest.cpp LIBS mantelix_encoding)
target_compile_definitions(crash_tests PRIVATE MANTELIX_CLI="$<TARGET_FILE:mantelix-cli>")
if(MANTELIX_SANITIZE)
  # The sanitized program is several times slower: fewer and smaller runs in the same time.
  target_compile_definitions(crash_tests PRIVATE MANTELIX_CRASH_SMALL=1)
endif()
add_dependencies(crash_tests mantelix-cli)
