# SPDX-License-Identifier: MIT
# Original and encoded pages side by side in the system's Chromium, Firefox ESR and
# WebKitGTK, through the real mantelix-cli. Needs node and tests/browser/node_modules
# (scripts/test runs npm ci) and the three engines (scripts/setup installs them); fails
# with a message saying what is missing. Not run in the sanitizer build.
if(NOT MANTELIX_SANITIZE)
  find_program(MANTELIX_NODE NAMES node nodejs)
  if(MANTELIX_NODE)
    add_test(NAME browser_pages
      COMMAND ${MANTELIX_NODE} ${CMAKE_CURRENT_LIST_DIR}/EncodedPagesTest.mjs $<TARGET_FILE:mantelix-cli>
      WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
  else()
    add_test(NAME browser_pages
      COMMAND sh -c "echo 'FAILED: node was not found; install Node.js 18 or later (scripts/setup does).' >&2; exit 1")
  endif()
  set_tests_properties(browser_pages PROPERTIES LABELS browser TIMEOUT 300)
  # Only that the visitor's wait benchmark still runs (scripts/bench measures with it).
  if(MANTELIX_NODE)
    add_test(NAME visitor_wait_smoke
      COMMAND ${MANTELIX_NODE} ${PROJECT_SOURCE_DIR}/bench/VisitorWaitBench.mjs $<TARGET_FILE:mantelix-cli> --smoke)
    set_tests_properties(visitor_wait_smoke PROPERTIES LABELS browser TIMEOUT 120)
  endif()
endif()
