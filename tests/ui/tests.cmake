# SPDX-License-Identifier: MIT
# The window, driven on Qt's offscreen platform: nothing here needs a display or waits
# for a user.
if(MANTELIX_BUILD_UI)
  find_package(Qt6 REQUIRED COMPONENTS Test Widgets)
  add_executable(ui_tests
    ui/UiTestMain.cpp
    ui/WindowHarness.cpp
    ui/AboutBoxTest.cpp
    ui/AccessibilityTest.cpp
    ui/ContrastTest.cpp
    ui/FocusTest.cpp
    ui/ImageButtonTest.cpp
    ui/KeyboardTest.cpp
    ui/MainWindowTest.cpp
    ui/MessageBoxesTest.cpp
    ui/PlacementTest.cpp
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

  # The window's place once more on other desktops: a small screen, the same at a scale
  # of 2 and one of 800 x 600 at 1.5 (the window is then larger than the screen and
  # shrinks into it), and a screen that does not start at (0, 0), as one right of
  # another does.
  if(MANTELIX_BUILD_UI)
    function(offscreen_screens name json)
      file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/screens-${name}.json "${json}")
    endfunction()
    offscreen_screens(small [=[{"screens": [{"name": "small", "x": 0, "y": 0, "width": 1024, "height": 768,
  "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]}]=])
    offscreen_screens(medium [=[{"screens": [{"name": "medium", "x": 0, "y": 0, "width": 800, "height": 600,
  "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]}]=])
    offscreen_screens(offset [=[{"screens": [{"name": "right", "x": 1920, "y": 100, "width": 1024, "height": 768,
  "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]}]=])
    foreach(desktop "small;small;1" "small_scale2;small;2" "medium_scale1_5;medium;1.5"
            "screen_right_of_another;offset;1")
      list(GET desktop 0 name)
      list(GET desktop 1 screens)
      list(GET desktop 2 scale)
      add_test(NAME ui_placement_${name} COMMAND ui_tests --gtest_filter=PlacementTest.*)
      set_tests_properties(ui_placement_${name} PROPERTIES LABELS ui_tests TIMEOUT 60 ENVIRONMENT
        "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_BINARY_DIR}/screens-${screens}.json;QT_SCALE_FACTOR=${scale}")
    endforeach()
  endif()
