# SPDX-License-Identifier: MIT
# Installs into a temporary prefix, and makes the Debian package, and checks both.
foreach(mode install package)
  add_test(NAME install_${mode}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install/check_install.sh ${mode} ${CMAKE_BINARY_DIR}
                   ${PROJECT_VERSION} $<IF:$<BOOL:${MANTELIX_BUILD_UI}>,ON,OFF>)
  set_tests_properties(install_${mode} PROPERTIES LABELS install TIMEOUT 300 RESOURCE_LOCK mantelix_install)
endforeach()

# Without a display the window says so and names the command line, instead of Qt's abort.
if(MANTELIX_BUILD_UI)
  add_test(NAME window_without_display
           COMMAND bash -c "out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \"$1\" 2>&1); rc=$?; \
echo \"$out\"; [ $rc -eq 1 ] && [[ $out == *'mantelix-cli --help'* ]]" _ $<TARGET_FILE:mantelix>)
  set_tests_properties(window_without_display PROPERTIES LABELS install TIMEOUT 30)
  add_test(NAME window_program_arguments
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install/check_arguments.sh $<TARGET_FILE:mantelix> ${PROJECT_VERSION})
  set_tests_properties(window_program_arguments PROPERTIES LABELS install TIMEOUT 30)
endif()

# The manual pages as man shows them.
add_test(NAME manual_pages
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install/check_man_pages.sh ${MANTELIX_RELEASE_DATE}
                 ${CMAKE_BINARY_DIR}/packaging/mantelix.1 ${CMAKE_BINARY_DIR}/packaging/mantelix-cli.1)
set_tests_properties(manual_pages PROPERTIES LABELS install TIMEOUT 60)

# The completion in a bash with bash-completion loaded.
add_test(NAME bash_completion
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install/check_completion.sh ${PROJECT_SOURCE_DIR}/packaging/mantelix-cli.bash)
set_tests_properties(bash_completion PROPERTIES LABELS install TIMEOUT 60)

# The words of the command line (its help and its catalogue), its pages and the software
# centre's texts.
add_test(NAME words
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install/check_words.sh
                 ${PROJECT_SOURCE_DIR}/packaging/de.nordquell.mantelix.metainfo.xml.in
                 ${CMAKE_BINARY_DIR}/packaging/mantelix.1 ${CMAKE_BINARY_DIR}/packaging/mantelix-cli.1
                 $<TARGET_FILE:mantelix-cli> ${PROJECT_SOURCE_DIR}/cli/Texts.h)
set_tests_properties(words PROPERTIES LABELS install TIMEOUT 60)
