# Tests of the cross build, run under Wine by the emulator wrapper
# (cmake/wine-run.sh, set up by cmake/mingw-w64.cmake).
#
# A fixture starts the prefix's wineserver and boots the prefix once before
# the tests, and stops that server after them. GoogleTest's discovery runs
# at test time (PRE_TEST), through the wrapper too, which warms the prefix on
# its own when the discovery comes first.

add_test(NAME wine_prefix_start COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --start)
add_test(NAME wine_prefix_stop COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --stop)
set_tests_properties(wine_prefix_start PROPERTIES FIXTURES_SETUP WinePrefix TIMEOUT 300)
set_tests_properties(wine_prefix_stop PROPERTIES FIXTURES_CLEANUP WinePrefix TIMEOUT 60)

# Adds the GoogleTest cases of `target` as Wine tests. A case whose filter
# selects nothing (a test name with a stray CR, say) fails instead of passing
# having run nothing, and so does a program in which discovery found no case.
function(tullor_discover_wine_tests target)
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 300
        TEST_LIST ${target}_TESTS
        PROPERTIES
            FIXTURES_REQUIRED WinePrefix
            TIMEOUT 60
            FAIL_REGULAR_EXPRESSION "\\[==========\\] 0 tests from 0 test suites ran")
    set(check "${CMAKE_CURRENT_BINARY_DIR}/${target}_discovery_check.cmake")
    file(WRITE "${check}"
        "if(NOT ${target}_TESTS)\n"
        "  add_test(${target}_FOUND_NO_TESTS \"${CMAKE_COMMAND}\" -E false)\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${check}")
endfunction()
