# Self-update. Two build settings: the release manifest's address and the
# public key every downloaded release must be signed with. Nothing at run time
# changes the key; development and tests may point the program at another
# manifest address with TARNWICK_UPDATE_URL (plain http only on loopback).
set(TARNWICK_UPDATE_ENDPOINT "${TARNWICK_BACKEND_DEFAULT}/v1/update/latest.json" CACHE STRING
    "address of the release manifest the updater asks")
# The key's secret half is kept by whoever signs the releases, never in this
# tree. A build for another signer sets its own public key here.
set(TARNWICK_UPDATER_PUBKEY "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IEI4NkZBRjVEQkQ0RDBCNUIKUldSYkMwMjlYYTl2dU1iRGxQR1hYUFl2cFRsMTNoS09QYjlwaUNENjRHRmFaTFdBOThvTURVN2kK" CACHE STRING
    "minisign public key (base64 of the key file) that releases are verified with; empty: no updates")
target_compile_definitions(tarnwick_app PRIVATE TARNWICK_UPDATE_ENDPOINT="${TARNWICK_UPDATE_ENDPOINT}")

# Signatures (libsodium) and the release archive (libarchive).
pkg_check_modules(UPDATE_LIBS REQUIRED IMPORTED_TARGET libsodium libarchive)
target_link_libraries(tarnwick_app PUBLIC PkgConfig::UPDATE_LIBS)

# The key is compiled on its own, in a static library of one object that
# tarnwick_app links. A program that brings its own definition of
# builtin_public_key() as an object file never pulls that object from the
# archive: that is how the end-to-end test's program gets a key of its own
# without building the application twice.
add_library(tarnwick_updater_key STATIC ${CMAKE_CURRENT_LIST_DIR}/key/builtin_key.cpp)
target_include_directories(tarnwick_updater_key PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(tarnwick_updater_key PRIVATE TARNWICK_UPDATER_PUBKEY="${TARNWICK_UPDATER_PUBKEY}")
target_link_libraries(tarnwick_app PUBLIC tarnwick_updater_key)

# tarnwick-testkey: the application built with a key pair made at build time
# (never committed: it lives in the build folder), used only by the
# end-to-end test that installs a signed release it made itself.
if(TARNWICK_TESTS)
  set(testkey_dir ${CMAKE_BINARY_DIR}/update-testkey)
  add_custom_command(
    OUTPUT ${testkey_dir}/secret.key ${testkey_dir}/public.key ${testkey_dir}/builtin_key.cpp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${testkey_dir}
    COMMAND tarnwick-release-sign keygen ${testkey_dir}/secret.key ${testkey_dir}/public.key
            ${testkey_dir}/builtin_key.cpp
    DEPENDS tarnwick-release-sign
    COMMENT "Making the update test's key pair"
    VERBATIM)
  add_executable(tarnwick-testkey ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp ${testkey_dir}/builtin_key.cpp)
  target_link_libraries(tarnwick-testkey PRIVATE tarnwick_app)
endif()
