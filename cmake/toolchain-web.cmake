# WebAssembly in the browser, with the emscripten of the system (Debian's package): its own
# CMake platform file, found beside the emcc on the PATH.
find_program(HAROMSZOG_EMCC emcc REQUIRED)
file(REAL_PATH ${HAROMSZOG_EMCC} emcc_path)
get_filename_component(emscripten_root ${emcc_path} DIRECTORY)
include(${emscripten_root}/cmake/Modules/Platform/Emscripten.cmake)
