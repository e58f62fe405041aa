# Warnings for every target of the project; VB_WERROR turns them into errors (CI).
add_library(vb_warnings INTERFACE)
target_compile_options(vb_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
  -Wnull-dereference -Wimplicit-fallthrough)
if(VB_WERROR)
  target_compile_options(vb_warnings INTERFACE -Werror)
endif()
