# VB_SANITIZE=address,undefined builds everything with those sanitizers.
set(VB_SANITIZE "" CACHE STRING "comma-separated -fsanitize= list, empty for none")
if(VB_SANITIZE)
  add_compile_options(-fsanitize=${VB_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${VB_SANITIZE})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # The instrumentation makes g++ 12 see uninitialised reads inside the
    # standard library (std::function in <regex>) that are not there.
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()
