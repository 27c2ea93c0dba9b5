# Embeds the page build (ui/dist, made by `npm run build` in ui/) into the
# program: a build-time generator compresses every file with brotli, computes the
# script hashes of the content security policy and writes the lookup table as one
# C++ source. The library quorvane_page_files holds that table.
#
# When the page has not been built, a one-page stand-in is embedded instead so
# the C++ side still builds; scripts/build.sh always builds the page first.

pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET GLOBAL libbrotlienc libbrotlidec)
find_package(OpenSSL REQUIRED)

set(QUORVANE_PAGE_BUILD_DIR "${PROJECT_SOURCE_DIR}/ui/dist" CACHE PATH "The page build to embed")

add_executable(quorvane-embed-page-files ${CMAKE_CURRENT_LIST_DIR}/embed_page_files.cpp)
target_include_directories(quorvane-embed-page-files PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(quorvane-embed-page-files PRIVATE PkgConfig::BROTLI OpenSSL::Crypto)
quorvane_warnings(quorvane-embed-page-files)

# quorvane_embedded_page_files(TARGET DIR): a static library holding the table of DIR.
function(quorvane_embedded_page_files target dir)
  file(GLOB_RECURSE page_inputs LIST_DIRECTORIES false CONFIGURE_DEPENDS "${dir}/*")
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_table.cpp)
  add_custom_command(
    OUTPUT ${generated}
    COMMAND quorvane-embed-page-files ${generated} ${dir}
    DEPENDS quorvane-embed-page-files ${page_inputs}
    COMMENT "Embedding the page files of ${dir}"
    VERBATIM)
  add_library(${target} STATIC ${generated})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  # The table is mostly long string literals of compressed bytes.
  target_compile_options(${target} PRIVATE -Wno-overlength-strings)
endfunction()

if(EXISTS ${QUORVANE_PAGE_BUILD_DIR}/index.html)
  set(QUORVANE_EMBEDDED_PAGE_DIR ${QUORVANE_PAGE_BUILD_DIR})
else()
  message(WARNING "The page is not built (${QUORVANE_PAGE_BUILD_DIR}/index.html is missing): "
                  "embedding a stand-in page. Run `npm run build` in ui/ (scripts/build.sh does).")
  set(QUORVANE_EMBEDDED_PAGE_DIR ${CMAKE_CURRENT_LIST_DIR}/page-not-built)
endif()
quorvane_embedded_page_files(quorvane_page_files ${QUORVANE_EMBEDDED_PAGE_DIR})
