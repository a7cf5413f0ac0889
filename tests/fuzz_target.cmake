# tarnwick_fuzz_target(<name> FUZZER <file> SOURCES <files...> SEEDS <files...>
#                      [SEEDS_FUNCTION <function>] [LIBRARIES <libs...>]
#                      [SMOKE_LIBRARIES <libs...>] [INCLUDES <dirs...>])
#
# One fuzz target over a pure reader. With TARNWICK_FUZZ (clang) it is a
# libFuzzer program named <name>. Otherwise it is <name>_smoke: the seed-mutating
# driver of tests/game_fuzz runs it for a short while under AddressSanitizer and
# UndefinedBehaviorSanitizer as the test fuzz_smoke.<name>. The driver asks for
# fuzz_seeds(); where one seeds file serves several targets, SEEDS_FUNCTION names
# the function of this target's seeds. Only the reader's own sources are
# compiled in: no file, process or window code.
set(TARNWICK_FUZZ_SMOKE_DRIVER ${CMAKE_CURRENT_LIST_DIR}/game_fuzz/smoke_driver.cpp)

function(tarnwick_fuzz_target name)
  cmake_parse_arguments(arg "" "FUZZER;SEEDS_FUNCTION" "SOURCES;SEEDS;LIBRARIES;SMOKE_LIBRARIES;INCLUDES" ${ARGN})
  if(TARNWICK_FUZZ)
    set(target ${name})
    add_executable(${target} ${arg_FUZZER} ${arg_SOURCES})
    # clang 16 announces concepts one revision short of what libstdc++ 12
    # asks before it offers std::expected; the readers need nothing newer.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined
                           -Wno-macro-redefined -D__cpp_concepts=202002L)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  elseif(TARNWICK_TESTS)
    set(target ${name}_smoke)
    add_executable(${target} ${arg_FUZZER} ${arg_SOURCES} ${TARNWICK_FUZZ_SMOKE_DRIVER} ${arg_SEEDS})
    if(arg_SEEDS_FUNCTION)
      target_compile_definitions(${target} PRIVATE fuzz_seeds=${arg_SEEDS_FUNCTION})
    endif()
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    target_link_libraries(${target} PRIVATE ${arg_SMOKE_LIBRARIES})
    add_test(NAME fuzz_smoke.${name} COMMAND ${target})
  else()
    return()
  endif()
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/app/native ${CMAKE_SOURCE_DIR} ${arg_INCLUDES})
  target_link_libraries(${target} PRIVATE fmt::fmt nlohmann_json::nlohmann_json ${arg_LIBRARIES})
endfunction()
