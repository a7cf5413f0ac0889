# The web interface and the window icons are compiled into the program:
# Vite builds app/web into build/web-dist, embed_files turns that folder into
# a table of brotli streams.
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
target_link_libraries(tarnwick_app PUBLIC PkgConfig::BROTLI)

add_executable(tarnwick_embed_files ${CMAKE_CURRENT_LIST_DIR}/assetgen/embed_files.cpp)
target_link_libraries(tarnwick_embed_files PRIVATE PkgConfig::BROTLI)
set_target_properties(tarnwick_embed_files PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

set(web_dir ${CMAKE_SOURCE_DIR}/app/web)
set(web_dist ${CMAKE_BINARY_DIR}/web-dist)
set(web_stamp ${CMAKE_BINARY_DIR}/web-dist.stamp)
set(asset_gen ${CMAKE_BINARY_DIR}/generated)
file(GLOB_RECURSE web_inputs CONFIGURE_DEPENDS ${web_dir}/src/* ${web_dir}/public/* ${web_dir}/tools/*)
foreach(f index.html package.json package-lock.json vite.config.ts tsconfig.json)
  if(EXISTS ${web_dir}/${f})
    list(APPEND web_inputs ${web_dir}/${f})
  endif()
endforeach()
# The page's texts that name the system's own parts follow the system built for.
if(WIN32)
  set(web_target_os windows)
else()
  set(web_target_os linux)
endif()
add_custom_command(
  OUTPUT ${web_stamp}
  COMMAND sh -c "test -x node_modules/.bin/vite || { echo 'app/web/node_modules is missing: run make deps' >&2; exit 1; }"
  COMMAND ${CMAKE_COMMAND} -E env TARNWICK_TARGET_OS=${web_target_os}
          node_modules/.bin/vite build --outDir ${web_dist} --emptyOutDir --logLevel warn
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

# The program's start: before main() the dynamic loader maps some 180 shared
# libraries (nearly all of them WebKit's) and, since WebKit is linked with
# BIND_NOW, resolves every symbol they use. Each lookup walks the global
# search list in order until it finds the defining library, so a library
# that is bound to often but sits deep in that list costs many thousands of
# futile checks (one of WebKit's speech voices alone binds 31,000 of its own
# symbols). Naming those libraries first in the program's own list puts them
# at the front of the search list. The list below is ordered by the number of
# bindings measured with LD_DEBUG=bindings on Debian 12 (WebKitGTK 2.50);
# only libraries that the program loads anyway are named, so the set of
# loaded libraries stays the same and only the order changes.
include(${CMAKE_CURRENT_LIST_DIR}/load_order.cmake)
pkg_check_modules(LOAD_ORDER_LIBS QUIET webkit2gtk-4.1 gtk+-3.0 libsecret-1)
tarnwick_load_order_options(program_link_options
  LIBRARIES ${LOAD_ORDER_LIBS_LINK_LIBRARIES} ${CURL_LINK_LIBRARIES} ${BROTLI_LINK_LIBRARIES}
  FIRST
    libflite_cmu_time_awb.so.1 libjavascriptcoregtk-4.1.so.0 libc.so.6 libcrypto.so.3 libepoxy.so.0
    libglib-2.0.so.0 libstdc++.so.6 libsqlite3.so.0 libwebkit2gtk-4.1.so.0 libgobject-2.0.so.0 libyuv.so.0
    libgio-2.0.so.0 libicuuc.so.72 libflite.so.1 libgnutls.so.30 libnettle.so.8 libasound.so.2
    libgstreamer-1.0.so.0 libgdk-3.so.0 libunistring.so.2 libdbus-1.so.3 libsoup-3.0.so.0 libX11.so.6
    libgtk-3.so.0 libxml2.so.2 libcairo.so.2 libpango-1.0.so.0 libharfbuzz.so.0 libldap-2.5.so.0
    libflite_cmu_us_slt.so.1 libflite_cmu_us_rms.so.1 libflite_cmu_us_awb.so.1 libsecret-1.so.0
    libatk-1.0.so.0 libpng16.so.16 liblcms2.so.2 libm.so.6 libhogweed.so.6 libmount.so.1 libsystemd.so.0
    libxslt.so.1 libfreetype.so.6 libssl.so.3 libatspi.so.0 liblber-2.5.so.0 libjpeg.so.62 libgmp.so.10
    libfontconfig.so.1 libicui18n.so.72 libgcrypt.so.20 libgssapi_krb5.so.2 libpixman-1.so.0
    libatk-bridge-2.0.so.0)
