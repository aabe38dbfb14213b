# Warnings and sanitizers live on one interface target that every project target links.
add_library(project_options INTERFACE)
# Designated initializers leave members at their defaults on purpose; GCC 12 would warn for each.
target_compile_options(project_options INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
if(REJESTRATOR_WERROR)
  target_compile_options(project_options INTERFACE -Werror)
endif()

if(REJESTRATOR_SANITIZE)
  set(sanitizers -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_compile_options(project_options INTERFACE ${sanitizers})
  target_link_options(project_options INTERFACE ${sanitizers})
endif()

# A compiler cache serves rebuilds and fresh clones alike; the scripts point its base folder at
# the checkout, so clones in other folders share it.
if(REJESTRATOR_CCACHE)
  find_program(CCACHE_PROGRAM ccache)
  if(CCACHE_PROGRAM)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  endif()
endif()
