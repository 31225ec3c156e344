# Builds for WebAssembly with Debian's Emscripten; programs built for it run
# under Node.js. Emscripten's link runs scripts of its own under Node.js that
# need Debian's packaged modules (acorn), which a Node.js from elsewhere does
# not look for: the link is told where they are.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

set(debian_node_modules /usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${debian_node_modules})
