# Warnings for every target of the project; VB_WERROR turns them into errors (CI).
add_library(vb_warnings INTERFACE)
target_compile_options(vb_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
  -Wnull-dereference -Wimplicit-fallthrough)
if(VB_WERROR)
  target_compile_options(vb_warnings INTERFACE -Werror)
endif()
# g++ 12 at -O3 reports a false -Wrestrict inside std::string's operator+ on a
# literal and a temporary (GCC bug 105329); keep it a warning, not an error.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(vb_warnings INTERFACE -Wno-error=restrict)
endif()
