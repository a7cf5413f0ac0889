# lib talks to the backend through libcurl.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
target_link_libraries(tarnwick_app PUBLIC PkgConfig::CURL)

# The web interface and the window icons are compiled into the program:
# Vite builds app/web into build/web-dist, embed_files turns that folder into
# a table of brotli streams.
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
target_link_libraries(tarnwick_app PUBLIC PkgConfig::BROTLI)

add_executable(tarnwick_embed_files ${CMAKE_CURRENT_LIST_DIR}/assetgen/embed_files.cpp)
target_link_libraries(tarnwick_embed_files PRIVATE PkgConfig::BROTLI)
set_target_properties(tarnwick_embed_files PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

set(TARNWICK_UPDATER_PUBKEY "" CACHE STRING "minisign public key (base64) the updater verifies installers with")
target_compile_definitions(tarnwick_app PRIVATE TARNWICK_UPDATER_PUBKEY="${TARNWICK_UPDATER_PUBKEY}")

set(web_dir ${CMAKE_SOURCE_DIR}/app/web)
set(web_dist ${CMAKE_BINARY_DIR}/web-dist)
set(web_stamp ${CMAKE_BINARY_DIR}/web-dist.stamp)
set(asset_gen ${CMAKE_BINARY_DIR}/generated)
file(GLOB_RECURSE web_inputs CONFIGURE_DEPENDS ${web_dir}/src/* ${web_dir}/public/*)
foreach(f index.html package.json package-lock.json vite.config.ts tsconfig.json)
  if(EXISTS ${web_dir}/${f})
    list(APPEND web_inputs ${web_dir}/${f})
  endif()
endforeach()
add_custom_command(
  OUTPUT ${web_stamp}
  COMMAND sh -c "test -x node_modules/.bin/vite || { echo 'app/web/node_modules is missing: run make deps' >&2; exit 1; }"
  COMMAND node_modules/.bin/vite build --outDir ${web_dist} --emptyOutDir --logLevel warn
  COMMAND ${CMAKE_COMMAND} -E touch ${web_stamp}
  WORKING_DIRECTORY ${web_dir}
  DEPENDS ${web_inputs}
  COMMENT "Building the web interface"
  VERBATIM)
add_custom_command(
  OUTPUT ${asset_gen}/web_assets.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${asset_gen}
  COMMAND tarnwick_embed_files ${asset_gen}/web_assets.cpp web_assets ${web_dist} --compress
  DEPENDS tarnwick_embed_files ${web_stamp}
  COMMENT "Embedding the web interface"
  VERBATIM)
file(GLOB icon_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/icons/*.png)
add_custom_command(
  OUTPUT ${asset_gen}/window_icons.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${asset_gen}
  COMMAND tarnwick_embed_files ${asset_gen}/window_icons.cpp window_icons ${CMAKE_CURRENT_LIST_DIR}/icons
  DEPENDS tarnwick_embed_files ${icon_files}
  COMMENT "Embedding the window icons"
  VERBATIM)
target_sources(tarnwick_app PRIVATE ${asset_gen}/web_assets.cpp ${asset_gen}/window_icons.cpp)
