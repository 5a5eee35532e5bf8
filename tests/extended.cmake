# SoftExtended: exact-bits tables everywhere, and where long double is the x87
# format a differential test against the hardware (EXTENDED_DIFF_COUNT sets the
# number of operands per operation, 200000 by default).
add_executable(soft_extended_test ${CMAKE_CURRENT_LIST_DIR}/soft_extended_test.cpp)
target_link_libraries(soft_extended_test PRIVATE kernel GTest::gtest_main)
gtest_discover_tests(soft_extended_test)

# The same tests with the portable 128-bit multiply and divide that compilers
# without unsigned __int128 use.
add_executable(soft_extended_portable_test ${CMAKE_CURRENT_LIST_DIR}/soft_extended_test.cpp)
target_link_libraries(soft_extended_portable_test PRIVATE kernel GTest::gtest_main)
target_compile_definitions(soft_extended_portable_test PRIVATE RECURRENCE_SOFT_EXTENDED_PORTABLE=1)
gtest_discover_tests(soft_extended_portable_test TEST_PREFIX portable.)
