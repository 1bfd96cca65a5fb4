# Outside libraries, gathered into two interface targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
find_package(SDL2 REQUIRED)
find_package(OpenGL REQUIRED)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)

add_library(ost_deps_base INTERFACE)
target_link_libraries(ost_deps_base INTERFACE ZLIB::ZLIB PkgConfig::MINIZIP Threads::Threads)

add_library(ost_deps_platform INTERFACE)
if(TARGET SDL2::SDL2)
  target_link_libraries(ost_deps_platform INTERFACE SDL2::SDL2)
else()
  target_include_directories(ost_deps_platform INTERFACE ${SDL2_INCLUDE_DIRS})
  target_link_libraries(ost_deps_platform INTERFACE ${SDL2_LIBRARIES})
endif()
target_link_libraries(ost_deps_platform INTERFACE OpenGL::GL PkgConfig::SNDFILE PkgConfig::FFMPEG
  Threads::Threads ${CMAKE_DL_LIBS})

if(OST_TESTS)
  find_package(GTest REQUIRED)
endif()
if(OST_BENCH)
  find_package(benchmark REQUIRED)
  # Only the script bench links Lua 5.4, to set the interpreter against it; without it that
  # bench is left out.
  pkg_check_modules(LUA54 IMPORTED_TARGET lua5.4)
endif()
