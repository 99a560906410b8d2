option(VOLBREN_WERROR "Treat compiler warnings as errors (on in CI)" OFF)

function(volbren_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion -Wnon-virtual-dtor -Werror=return-type)
  if(VOLBREN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
