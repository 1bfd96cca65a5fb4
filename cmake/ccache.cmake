# Compiles through ccache when it is installed and its cache folder can be
# written; a home that is absent or read-only must not break the build.
find_program(CCACHE_PROGRAM ccache)

# Sets ${out} to TRUE when ccache can keep its cache in dir. A missing folder
# is made, but only below a folder that exists other than "/" (an absent home).
function(ost_ccache_usable dir out)
  set(${out} FALSE PARENT_SCOPE)
  if(NOT dir)
    return()
  endif()
  set(probe ${dir})
  while(NOT EXISTS ${probe})
    get_filename_component(probe ${probe} DIRECTORY)
    if(probe STREQUAL "/" OR probe STREQUAL "")
      return()
    endif()
  endwhile()
  execute_process(COMMAND ${CMAKE_COMMAND} -E make_directory ${dir} RESULT_VARIABLE rc
    OUTPUT_QUIET ERROR_QUIET)
  if(NOT rc EQUAL 0)
    return()
  endif()
  set(file ${dir}/.ost-write-probe)
  execute_process(COMMAND ${CMAKE_COMMAND} -E touch ${file} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  execute_process(COMMAND ${CMAKE_COMMAND} -E rm -f ${file} OUTPUT_QUIET ERROR_QUIET)
  if(rc EQUAL 0)
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

if(CCACHE_PROGRAM)
  execute_process(COMMAND ${CCACHE_PROGRAM} --get-config cache_dir OUTPUT_VARIABLE ccache_dir
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT ccache_dir)
    # An older ccache without --get-config.
    if(DEFINED ENV{CCACHE_DIR})
      set(ccache_dir $ENV{CCACHE_DIR})
    elseif(DEFINED ENV{HOME})
      set(ccache_dir $ENV{HOME}/.ccache)
    else()
      set(ccache_dir "")
    endif()
  endif()
  ost_ccache_usable("${ccache_dir}" ccache_ok)
  if(ccache_ok)
    # The test programs compile against a precompiled header: ccache caches those
    # compilations only when it may leave the header's macros and times aside.
    find_program(ENV_PROGRAM env)
    if(ENV_PROGRAM)
      set(CMAKE_CXX_COMPILER_LAUNCHER ${ENV_PROGRAM} CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
    else()
      set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
    endif()
    set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  else()
    message(STATUS "ccache: cache folder \"${ccache_dir}\" cannot be written; compiling directly")
  endif()
endif()
