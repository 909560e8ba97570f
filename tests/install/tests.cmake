# Installs into a temporary prefix, and makes the Debian package, and checks both.
foreach(mode install package)
  add_test(NAME install_${mode}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install/check_install.sh ${mode} ${CMAKE_BINARY_DIR}
                   ${PROJECT_VERSION} $<IF:$<BOOL:${MANTELIX_BUILD_UI}>,ON,OFF>)
  set_tests_properties(install_${mode} PROPERTIES LABELS install TIMEOUT 300 RESOURCE_LOCK mantelix_install)
endforeach()
