# Warnings are errors in our own code; every target of ours calls corvana_target().
add_library(corvana_options INTERFACE)
target_compile_options(corvana_options INTERFACE
  -Wall -Wextra -Wpedantic -Werror -Wno-unused-parameter)
target_compile_definitions(corvana_options INTERFACE
  QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER QT_NO_CAST_FROM_BYTEARRAY)

if(CORVANA_SANITIZE)
  target_compile_options(corvana_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(corvana_options INTERFACE -fsanitize=address,undefined)
endif()

if(CORVANA_FUZZ)
  # Coverage for libFuzzer in every library the harnesses reach; clang's warnings differ from
  # GCC's, so they do not stop a fuzz build.
  target_compile_options(corvana_options INTERFACE -fsanitize=fuzzer-no-link -Wno-error)
endif()

function(corvana_target target)
  target_link_libraries(${target} PRIVATE corvana_options)
endfunction()

# corvana_open_at_first_use(TARGET IMPORTED MACRO SONAME): TARGET compiles against the headers
# of the imported library and opens it at run time by SONAME (given to the code as MACRO)
# through Platform::SharedLibrary, so the program does not load it at start. LeakSanitizer
# cannot walk the thread-local storage of a library opened at run time (it crashes at exit):
# sanitizer builds link it, and the opening at first use finds it loaded.
function(corvana_open_at_first_use target imported macro soname)
  target_include_directories(${target} PRIVATE
    $<TARGET_PROPERTY:${imported},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target} PRIVATE ${macro}="${soname}")
  if(CORVANA_SANITIZE)
    target_link_libraries(${target} PRIVATE ${imported})
  endif()
endfunction()
