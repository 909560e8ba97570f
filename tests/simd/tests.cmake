# SPDX-License-Identifier: MIT
# MANTELIX_SIMD caps the instruction set in a fresh process: what mantelix-cli says it
# runs on, and which targets the kernel tests reach.
add_test(NAME simd_cap
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_simd_cap.sh $<TARGET_FILE:mantelix-cli> $<TARGET_FILE:encoding_tests>)
set_tests_properties(simd_cap PROPERTIES TIMEOUT 60)
