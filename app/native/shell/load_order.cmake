# tarnwick_load_order_options(<out-var> LIBRARIES <library files...> FIRST <sonames...>)
#
# Sets <out-var> to link options that name the given sonames first in a
# program's list of needed libraries, in the given order. A soname is kept
# only when it is one of LIBRARIES or among the libraries they load (as ldd
# reports them), so the options never add a library the program would not
# load anyway. Without ldd or objdump the list stays empty.
function(tarnwick_load_order_options out_var)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LIBRARIES;FIRST")
  set(${out_var} "" PARENT_SCOPE)
  find_program(LDD_PROGRAM ldd)
  if(NOT LDD_PROGRAM OR NOT CMAKE_OBJDUMP)
    return()
  endif()

  set(loaded)
  list(REMOVE_DUPLICATES arg_LIBRARIES)
  foreach(lib IN LISTS arg_LIBRARIES)
    if(NOT lib MATCHES "\\.so(\\.|$)" OR NOT EXISTS "${lib}")
      continue()
    endif()
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p "${lib}" OUTPUT_VARIABLE header RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed AND header MATCHES "SONAME +([^\n ]+)")
      list(APPEND loaded "${CMAKE_MATCH_1}")
    endif()
    execute_process(COMMAND ${LDD_PROGRAM} "${lib}" OUTPUT_VARIABLE deps RESULT_VARIABLE failed ERROR_QUIET)
    if(failed)
      continue()
    endif()
    string(REGEX MATCHALL "[^\t\n ]+ => /" names "${deps}")
    foreach(name IN LISTS names)
      string(REGEX REPLACE " => /$" "" name "${name}")
      list(APPEND loaded "${name}")
    endforeach()
  endforeach()

  set(options)
  foreach(soname IN LISTS arg_FIRST)
    if(soname IN_LIST loaded)
      list(APPEND options "-l:${soname}")
    endif()
  endforeach()
  if(options)
    # Named before any object, and kept even though nothing of the program
    # itself asks for them.
    set(${out_var} "LINKER:--push-state,--no-as-needed" ${options} "LINKER:--pop-state" PARENT_SCOPE)
  endif()
endfunction()
