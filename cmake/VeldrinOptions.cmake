# Warnings and sanitizers, applied to every target of the project.
add_compile_options(-Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wimplicit-fallthrough -Wconversion)
# clang's -Wconversion also counts signed/unsigned changes, which GCC's leaves to -Wsign-conversion; the
# tree follows GCC's meaning (a value that may not fit), so clang builds leave the sign part out.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-Wno-sign-conversion)
endif()
if(VELDRIN_WERROR)
  add_compile_options(-Werror)
endif()

if(VELDRIN_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(VELDRIN_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT VELDRIN_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VELDRIN_SANITIZE must be empty, address or thread")
endif()

if(VELDRIN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VELDRIN_FUZZ needs clang")
  endif()
  # Every sanitizer report ends the run (UBSan would otherwise report and go on), so a fuzzer sees it
  # as a finding. The pointer-overflow check alone stays recoverable, since only a recoverable check
  # can be suppressed (fuzz/ubsan.supp); the targets' built-in options still halt on its first
  # report. The function-type check is left out: clang 14 cannot emit its data for coroutine bodies
  # together with the coverage instrumentation ("Cannot represent a difference across sections").
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-sanitize-recover=all
                      -fsanitize-recover=pointer-overflow -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
