# SPDX-License-Identifier: MIT
mantelix_add_test(project_file_tests SOURCES project/ProjectFileTest.cpp LIBS mantelix_project)
target_compile_definitions(project_file_tests PRIVATE MANTELIX_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/../fixtures/")
