# Configures the project with an absent home and builds one target: ccache
# must step aside rather than break the build (a user without a home), or
# make the home (root, who may write anywhere).
# -DSRC=<source folder> -DBIN=<scratch folder>
foreach(home /nonexistent)
  string(MAKE_C_IDENTIFIER ${home} tag)
  set(dir ${BIN}/${tag})
  set(existed FALSE)
  if(EXISTS ${home})
    set(existed TRUE)
  endif()
  file(REMOVE_RECURSE ${dir})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=CCACHE_DIR --unset=XDG_CACHE_HOME HOME=${home}
            ${CMAKE_COMMAND} -S ${SRC} -B ${dir} -G Ninja -DOST_TESTS=OFF -DOST_BENCH=OFF
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "HOME=${home}: configure failed:\n${out}")
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=CCACHE_DIR --unset=XDG_CACHE_HOME HOME=${home}
            ${CMAKE_COMMAND} --build ${dir} --target ost_symfile
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "HOME=${home}: build failed:\n${out}")
  endif()
  if(NOT existed AND EXISTS ${home})
    message(FATAL_ERROR "HOME=${home}: the build made the absent home")
  endif()
  file(REMOVE_RECURSE ${dir})
endforeach()
