# One target carries the compiler flags of all project code; third-party
# headers come in as SYSTEM includes so their warnings stay theirs.
option(KAVRIN_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

add_library(kavrin_flags INTERFACE)
target_compile_options(kavrin_flags INTERFACE -Wall -Wextra -Wpedantic -Werror)
if(KAVRIN_SANITIZE)
  set(_kavrin_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(kavrin_flags INTERFACE ${_kavrin_san})
  target_link_options(kavrin_flags INTERFACE ${_kavrin_san})
  target_compile_definitions(kavrin_flags INTERFACE KAVRIN_SANITIZE=1)
endif()
