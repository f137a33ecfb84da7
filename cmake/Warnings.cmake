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

function(corvana_target target)
  target_link_libraries(${target} PRIVATE corvana_options)
endfunction()
