# SPDX-License-Identifier: MIT
# Replays the page codec fuzzer's seeds and every input it once broke the codec with,
# through the fuzzer's own checks, so the normal build guards them without libFuzzer.
mantelix_add_test(page_codec_replay_tests
  SOURCES fuzz/PageCodecReplayTest.cpp ${PROJECT_SOURCE_DIR}/fuzz/PageCodecCheck.cpp
  LIBS mantelix_encoding)
target_compile_definitions(page_codec_replay_tests PRIVATE
  MANTELIX_PAGE_SEEDS="${PROJECT_SOURCE_DIR}/fuzz/corpus/pages/"
  MANTELIX_PAGE_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/../fixtures/pages/")
