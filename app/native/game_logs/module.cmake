# The problem catalogue's patterns are matched with RE2.
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
target_link_libraries(tarnwick_app PUBLIC PkgConfig::RE2)

# The catalogue document is compiled in as one string constant. It is read
# when CMake configures, and editing it makes the build configure again.
set(issue_catalogue_json ${CMAKE_CURRENT_LIST_DIR}/issue_catalogue.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${issue_catalogue_json})
file(READ ${issue_catalogue_json} TARNWICK_ISSUE_CATALOGUE)
set(TARNWICK_GAME_LOGS_GENERATED ${CMAKE_BINARY_DIR}/generated/game_logs_include CACHE INTERNAL "the generated catalogue header")
configure_file(${CMAKE_CURRENT_LIST_DIR}/issue_catalogue_document.hpp.in
               ${TARNWICK_GAME_LOGS_GENERATED}/game_logs/issue_catalogue_document.hpp @ONLY)
unset(TARNWICK_ISSUE_CATALOGUE)
target_include_directories(tarnwick_app PRIVATE ${TARNWICK_GAME_LOGS_GENERATED})
