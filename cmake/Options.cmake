# One INTERFACE target carries the project's warnings and common flags; every target links it.
add_library(ward_options INTERFACE)
target_compile_options(ward_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Woverloaded-virtual -Wimplicit-fallthrough)
# GCC 12 reports false -Wnull-dereference and -Wrestrict findings inside libstdc++ once the optimiser
# inlines deeply (GCC bug 105329 and relatives); keep the first check for unoptimised builds only.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(ward_options INTERFACE
    $<IF:$<CONFIG:Debug>,-Wnull-dereference,-Wno-restrict>)
else()
  target_compile_options(ward_options INTERFACE -Wnull-dereference)
endif()
if(WARD_WERROR)
  target_compile_options(ward_options INTERFACE -Werror)
endif()
target_compile_definitions(ward_options INTERFACE
  WARD_VERSION="${PROJECT_VERSION}"
  WARD_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  WARD_VERSION_MINOR=${PROJECT_VERSION_MINOR}
  WARD_VERSION_PATCH=${PROJECT_VERSION_PATCH}
  WARD_VERSION_TWEAK=${PROJECT_VERSION_TWEAK})

if(WARD_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(WARD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "WARD_FUZZ needs clang (use the 'fuzz' preset)")
  endif()
  # Instrument every library for coverage; only the fuzz targets link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
