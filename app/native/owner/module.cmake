# Owner sign-in compares its nonce in constant time with libsodium.
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
target_link_libraries(tarnwick_app PUBLIC PkgConfig::SODIUM)
