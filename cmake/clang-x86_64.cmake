# Cross build for 64-bit Windows with clang, over the mingw-w64 headers and
# libraries and the C++ library of mingw-w64's g++ (posix thread model).
# Clang does not find that g++'s "-posix" folder by itself, so its include
# folders are named here; linking is GNU ld's, since with lld unwinding through
# that C++ library breaks. Resources go through GNU windres (llvm-rc ignores
# the resource file's code page).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(DSQ_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${DSQ_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${DSQ_TRIPLE})
set(CMAKE_RC_COMPILER ${DSQ_TRIPLE}-windres)
set(CMAKE_SYSROOT /usr/${DSQ_TRIPLE})
set(CMAKE_FIND_ROOT_PATH /usr/${DSQ_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)

# The g++ library folder, wherever this machine's version puts it.
execute_process(COMMAND ${DSQ_TRIPLE}-g++-posix -print-libgcc-file-name
                OUTPUT_VARIABLE DSQ_LIBGCC OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
get_filename_component(DSQ_GCC_FOLDER ${DSQ_LIBGCC} DIRECTORY)
set(DSQ_CXX_INCLUDE ${DSQ_GCC_FOLDER}/include/c++)
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${DSQ_CXX_INCLUDE} ${DSQ_CXX_INCLUDE}/${DSQ_TRIPLE} ${DSQ_CXX_INCLUDE}/backward)
set(CMAKE_CXX_FLAGS_INIT "-pthread")
set(CMAKE_C_FLAGS_INIT "-pthread")
set(DSQ_LINK_FLAGS "-fuse-ld=bfd -pthread -L${DSQ_GCC_FOLDER}")
set(CMAKE_EXE_LINKER_FLAGS_INIT ${DSQ_LINK_FLAGS})
set(CMAKE_SHARED_LINKER_FLAGS_INIT ${DSQ_LINK_FLAGS})
set(CMAKE_MODULE_LINKER_FLAGS_INIT ${DSQ_LINK_FLAGS})
# The PE check reads the headers with GNU objdump, as for the other builds.
set(CMAKE_OBJDUMP ${DSQ_TRIPLE}-objdump)
