# The live tests run the service against fake game servers in-process.
list(APPEND app_test_libraries tarnwick_fakeservers)
