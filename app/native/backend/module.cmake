# The backend client talks HTTP through libcurl.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
target_link_libraries(tarnwick_app PUBLIC PkgConfig::CURL)
