# SPDX-License-Identifier: MIT
# The window, driven on Qt's offscreen platform: nothing here needs a display or waits
# for a user.
if(MANTELIX_BUILD_UI)
  find_package(Qt6 REQUIRED COMPONENTS Test Widgets)
  add_executable(ui_tests
    ui/UiTestMain.cpp
    ui/WindowHarness.cpp
    ui/AboutBoxTest.cpp
    ui/ImageButtonTest.cpp
    ui/KeyboardTest.cpp
    ui/MainWindowTest.cpp
    ui/MessageBoxesTest.cpp
    ui/ProgramArgumentsTest.cpp
    ui/ProgressPanelTest.cpp
    ui/ProjectCommandsTest.cpp
    ui/RunTest.cpp
  )
  target_link_libraries(ui_tests PRIVATE mantelix_ui mantelix_test_support GTest::gtest Qt6::Test)
  target_compile_definitions(ui_tests PRIVATE
    MANTELIX_DESKTOP_ENTRY="${PROJECT_SOURCE_DIR}/packaging/de.nordquell.mantelix.desktop")
  gtest_discover_tests(ui_tests DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ui_tests ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
