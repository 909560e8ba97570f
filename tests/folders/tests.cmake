# SPDX-License-Identifier: MIT
mantelix_add_test(favourites_tests SOURCES folders/FavouritesTest.cpp folders/FavouritesLocationTest.cpp
  LIBS mantelix_folders)
mantelix_add_test(folderwalk_tests SOURCES folders/FolderWalkTest.cpp LIBS mantelix_folders)
