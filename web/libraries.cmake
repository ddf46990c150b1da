# The libraries the folders of src/ link, for a page: FFmpeg, libpng and zlib
# built with emcc under WEB_DEPS (scripts/web-deps.sh builds them), SDL 1.2
# and GL from emscripten itself, under the names the native build finds them
# by, so every folder's CMakeLists.txt holds for both.
set(WEB_DEPS "" CACHE PATH "prefix of the libraries built with emcc")
set(MESH_DATA "" CACHE FILEPATH "the model's source, as a native build of tools/meshgen writes it")
if(NOT EXISTS "${WEB_DEPS}/include/libavformat/avformat.h" OR NOT EXISTS "${WEB_DEPS}/include/png.h")
  message(FATAL_ERROR "WEB_DEPS (${WEB_DEPS}) holds no FFmpeg and libpng built with emcc (see scripts/web-deps.sh)")
endif()
if(NOT EXISTS "${MESH_DATA}")
  message(FATAL_ERROR "MESH_DATA (${MESH_DATA}) is not the model's source (tools/meshgen writes it)")
endif()

add_library(PkgConfig::SDL INTERFACE IMPORTED)
target_compile_options(PkgConfig::SDL INTERFACE -sUSE_SDL=1)
target_link_options(PkgConfig::SDL INTERFACE -sUSE_SDL=1)

add_library(PkgConfig::FFMPEG INTERFACE IMPORTED)
target_include_directories(PkgConfig::FFMPEG INTERFACE ${WEB_DEPS}/include)
target_link_libraries(PkgConfig::FFMPEG INTERFACE
  ${WEB_DEPS}/lib/libavformat.a ${WEB_DEPS}/lib/libavcodec.a ${WEB_DEPS}/lib/libswscale.a
  ${WEB_DEPS}/lib/libswresample.a ${WEB_DEPS}/lib/libavutil.a m)

add_library(PkgConfig::PNG INTERFACE IMPORTED)
target_include_directories(PkgConfig::PNG INTERFACE ${WEB_DEPS}/include)
target_link_libraries(PkgConfig::PNG INTERFACE ${WEB_DEPS}/lib/libpng16.a ${WEB_DEPS}/lib/libz.a)

# emscripten's GL (the legacy emulation over WebGL 2, set at the link) and
# its threads: nothing to add at compile time.
add_library(OpenGL::GL INTERFACE IMPORTED)
add_library(OpenGL::GLU INTERFACE IMPORTED)
add_library(Threads::Threads INTERFACE IMPORTED)
