# tarnwick_fuzz_target(<name> FUZZER <file> SOURCES <files...> SEEDS <files...>
#                      [SEEDS_FUNCTION <function>] [LIBRARIES <libs...>]
#                      [SMOKE_LIBRARIES <libs...>] [INCLUDES <dirs...>]
#                      [SMOKE_MUTANTS <per seed>])
#
# One fuzz target over a pure reader. Without TARNWICK_FUZZ it is <name>_smoke:
# the seed-mutating driver of tests/game_fuzz runs it for a short while under
# AddressSanitizer and UndefinedBehaviorSanitizer as the test fuzz_smoke.<name>.
# With TARNWICK_FUZZ (clang) it is the libFuzzer program <name>, and
# <name>_seeds writes its seeds into a folder for `make fuzz`. The driver asks
# for fuzz_seeds(); where one seeds file serves several targets,
# SEEDS_FUNCTION names the function of this target's seeds. SMOKE_MUTANTS
# lowers the smoke run's mutations per seed (20000) for a target whose inputs
# are slow. Only the readers' sources are compiled in, with what they need to
# link; no target runs file, process or window code but the release
# unpacking, which writes into a scratch folder of its own.
#
# The readers' SOURCES of every target are compiled once, into one
# instrumented static library that every target links: a program takes from
# it only the objects it needs, so targets that share a reader share its
# compiled code. LIBRARIES and INCLUDES are the readers' and go with it.
set(TARNWICK_FUZZ_SUPPORT ${CMAKE_CURRENT_LIST_DIR}/game_fuzz)

if(TARNWICK_FUZZ)
  # libFuzzer's own main is linked into the programs only.
  set(tarnwick_fuzz_compile -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all)
  set(tarnwick_fuzz_link -fsanitize=fuzzer,address,undefined)
elseif(TARNWICK_TESTS)
  set(tarnwick_fuzz_compile -fsanitize=address,undefined -fno-sanitize-recover=all)
  set(tarnwick_fuzz_link -fsanitize=address,undefined)
endif()

if(TARNWICK_FUZZ OR TARNWICK_TESTS)
  add_library(tarnwick_fuzz_readers STATIC)
  target_compile_options(tarnwick_fuzz_readers PUBLIC ${tarnwick_fuzz_compile})
  target_link_options(tarnwick_fuzz_readers INTERFACE ${tarnwick_fuzz_link})
  target_include_directories(tarnwick_fuzz_readers PUBLIC ${CMAKE_SOURCE_DIR}/app/native ${CMAKE_SOURCE_DIR})
  target_link_libraries(tarnwick_fuzz_readers PUBLIC fmt::fmt nlohmann_json::nlohmann_json)
  # Builds every fuzz program (and, for libFuzzer, every seeds writer).
  add_custom_target(tarnwick_fuzz_programs)
endif()
if(TARNWICK_FUZZ)
  # `make fuzz` reads which programs there are from this list: one line per
  # target, its program and its seeds writer or the folder of its seeds.
  set(TARNWICK_FUZZ_LIST ${CMAKE_BINARY_DIR}/fuzz-targets.txt)
  file(WRITE ${TARNWICK_FUZZ_LIST} "")
endif()
if(TARNWICK_TESTS AND NOT TARNWICK_FUZZ)
  add_library(tarnwick_fuzz_smoke_driver OBJECT ${TARNWICK_FUZZ_SUPPORT}/smoke_driver.cpp)
  target_compile_options(tarnwick_fuzz_smoke_driver PRIVATE ${tarnwick_fuzz_compile})
endif()

function(tarnwick_fuzz_target name)
  cmake_parse_arguments(arg "" "FUZZER;SEEDS_FUNCTION;SMOKE_MUTANTS" "SOURCES;SEEDS;LIBRARIES;SMOKE_LIBRARIES;INCLUDES" ${ARGN})
  if(NOT TARGET tarnwick_fuzz_readers)
    return()
  endif()

  # Each reader source once, whichever targets name it.
  get_property(known GLOBAL PROPERTY TARNWICK_FUZZ_READER_SOURCES)
  foreach(source ${arg_SOURCES})
    get_filename_component(source ${source} ABSOLUTE)
    if(NOT source IN_LIST known)
      list(APPEND known ${source})
      target_sources(tarnwick_fuzz_readers PRIVATE ${source})
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY TARNWICK_FUZZ_READER_SOURCES ${known})
  if(arg_INCLUDES)
    target_include_directories(tarnwick_fuzz_readers PUBLIC ${arg_INCLUDES})
  endif()
  if(arg_LIBRARIES)
    target_link_libraries(tarnwick_fuzz_readers PUBLIC ${arg_LIBRARIES})
  endif()

  # The driver and the seeds writer call fuzz_seeds().
  set(seeds ${arg_SEEDS})
  if(arg_SEEDS_FUNCTION)
    set(forward ${CMAKE_CURRENT_BINARY_DIR}/${name}_seeds_function.cpp)
    file(CONFIGURE OUTPUT ${forward} CONTENT
"#include <string>
#include <vector>
std::vector<std::string> ${arg_SEEDS_FUNCTION}();
std::vector<std::string> fuzz_seeds() { return ${arg_SEEDS_FUNCTION}(); }
")
    list(APPEND seeds ${forward})
  endif()

  if(TARNWICK_FUZZ)
    set(target ${name})
    add_executable(${name}_seeds ${TARNWICK_FUZZ_SUPPORT}/seed_writer.cpp ${seeds})
    target_include_directories(${name}_seeds PRIVATE ${CMAKE_SOURCE_DIR}/app/native ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name}_seeds PRIVATE ${arg_SMOKE_LIBRARIES} fmt::fmt)
    add_executable(${target} ${arg_FUZZER})
    add_dependencies(tarnwick_fuzz_programs ${target} ${name}_seeds)
    file(APPEND ${TARNWICK_FUZZ_LIST} "${target} ${name}_seeds\n")
  else()
    set(target ${name}_smoke)
    add_executable(${target} ${arg_FUZZER} ${seeds})
    target_link_libraries(${target} PRIVATE tarnwick_fuzz_smoke_driver ${arg_SMOKE_LIBRARIES})
    add_dependencies(tarnwick_fuzz_programs ${target})
    add_test(NAME fuzz_smoke.${name} COMMAND ${target} ${arg_SMOKE_MUTANTS})
  endif()
  target_link_libraries(${target} PRIVATE tarnwick_fuzz_readers)
endfunction()
