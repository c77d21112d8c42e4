# The game for the browser (emcmake): SDL and friends from the wasm prefix that
# scripts/web-libs.sh built (PEBBLEFORD_WASM_PREFIX), nlohmann-json and fmt header-only from
# the machine's packages, one page program, no tests (they run natively).

set(PEBBLEFORD_WASM_PREFIX "" CACHE PATH "Install prefix of the wasm SDL libraries")
if(NOT EXISTS "${PEBBLEFORD_WASM_PREFIX}/lib/libSDL2.a")
  message(FATAL_ERROR "PEBBLEFORD_WASM_PREFIX (${PEBBLEFORD_WASM_PREFIX}) holds no wasm SDL2; run scripts/web")
endif()

# Only the header-only libraries of the host, not its system headers (stb: stb_vorbis).
set(pf_host_headers "${CMAKE_BINARY_DIR}/host-include")
file(MAKE_DIRECTORY "${pf_host_headers}")
if(NOT EXISTS "/usr/include/stb/stb_vorbis.h")
  message(FATAL_ERROR "stb/stb_vorbis.h not found: install libstb-dev (scripts/deps.sh web)")
endif()
foreach(lib nlohmann fmt stb)
  if(NOT EXISTS "${pf_host_headers}/${lib}")
    file(CREATE_LINK "/usr/include/${lib}" "${pf_host_headers}/${lib}" SYMBOLIC)
  endif()
endforeach()

# -O2, measured against -O3, -Os and -Oz (clang 14 of Debian's emscripten 3.1.6): 35 KB less
# gzip than -O3 at the same frame time. -Oz (with the flags below it plays, the browser test
# passes) is 65 KB smaller gzip (the wasm 2.53 MB against 2.94) but its step takes about half
# as long again per drawn frame at 3x (6-7 ms against 3-5).
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")

# Coroutines resume each other by tail calls (symmetric transfer, which must be one). Other
# calls are never made tail calls: clang 14 then frees the caller's copy of an argument passed
# by value while the callee still reads it (a tapped tile's place, garbage by its flight).
set(pf_web_flags -fexceptions -mtail-call -fno-optimize-sibling-calls -Wno-deprecated-experimental-coroutine
  -Wno-potentially-evaluated-expression)
add_compile_options(${pf_web_flags})
add_link_options(-fexceptions -mtail-call)

add_library(pf_web_deps INTERFACE)
target_include_directories(pf_web_deps SYSTEM INTERFACE "${PEBBLEFORD_WASM_PREFIX}/include/SDL2"
  "${PEBBLEFORD_WASM_PREFIX}/include" "${pf_host_headers}")
target_compile_definitions(pf_web_deps INTERFACE FMT_HEADER_ONLY)
foreach(lib SDL2_ttf SDL2_image harfbuzz freetype SDL2)
  target_link_libraries(pf_web_deps INTERFACE "${PEBBLEFORD_WASM_PREFIX}/lib/lib${lib}.a")
endforeach()

pf_library(pf_platform platform)
target_link_libraries(pf_platform PUBLIC pf_web_deps)
# The music is not in the first download: the page fetches it once the first board is up
# (scripts/web puts the files named in late-files.txt beside the page).
set(pf_late_sounds "sounds/bgm.ogg")
target_compile_definitions(pf_platform PRIVATE PEBBLEFORD_SOURCE_RESOURCES="/resources"
  PEBBLEFORD_LATE_SOUNDS="${pf_late_sounds}")
file(WRITE "${CMAKE_BINARY_DIR}/late-files.txt" "${pf_late_sounds}\n")
pf_library(pf_framework framework)
target_link_libraries(pf_framework PUBLIC pf_platform)
pf_library(pf_game game)
target_link_libraries(pf_game PUBLIC pf_framework)
pf_embed_designs(pf_game)

add_executable(pebbleford "${CMAKE_SOURCE_DIR}/app/web/WebMain.cpp")
target_link_libraries(pebbleford PRIVATE pf_game)
set(PEBBLEFORD_WEB_FONTS "" CACHE PATH "Subset fonts laid out as under /usr/share/fonts")
target_link_options(pebbleford PRIVATE
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -sENVIRONMENT=web -sEXIT_RUNTIME=0
  -sFORCE_FILESYSTEM=1 "--js-library=${CMAKE_SOURCE_DIR}/web/library.js"
  "-sEXPORTED_RUNTIME_METHODS=['ccall','cwrap','FS','UTF8ToString']"
  "-sEXPORTED_FUNCTIONS=['_main','_malloc','_free']")

# The resources and the fonts, packed into pebbleford.data beside the program.
set(pf_pack "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/resources@/resources")
foreach(late ${pf_late_sounds})
  list(APPEND pf_pack "SHELL:--exclude-file ${CMAKE_SOURCE_DIR}/resources/${late}")
endforeach()
if(PEBBLEFORD_WEB_FONTS)
  list(APPEND pf_pack "SHELL:--preload-file ${PEBBLEFORD_WEB_FONTS}@/usr/share/fonts")
endif()
target_link_options(pebbleford PRIVATE ${pf_pack})
file(GLOB_RECURSE pf_packed CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/resources/*" "${CMAKE_SOURCE_DIR}/web/library.js")
set_property(TARGET pebbleford APPEND PROPERTY LINK_DEPENDS ${pf_packed})
