# Saved passwords against the real Secret Service: a test program of its own,
# each test inside a fresh private session (bus and unlocked keyring), so the
# user's own keyring is never touched.
if(TARNWICK_TESTS)
  file(GLOB join_session_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/session_tests/*.cpp)
  add_executable(join_session_tests ${join_session_tests})
  target_link_libraries(join_session_tests PRIVATE tarnwick_app GTest::gtest_main GTest::gmock)
  set_target_properties(join_session_tests PROPERTIES
    CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/e2e/with-session)
  gtest_discover_tests(join_session_tests DISCOVERY_TIMEOUT 60)
endif()

# The link-folder tests make a listing fail partway.
list(APPEND app_test_libraries tarnwick_platform_test_faults)
