# The build flags of what we ship: the programs and the libraries they are
# made of link these; tests, benchmarks and fuzzers need not.
include_guard(GLOBAL)

# Hardened the way Debian's dpkg-buildflags (hardening=+all) builds packages.
option(TULLOR_HARDENING "Harden the shipped programs (stack protector, fortified calls, full RELRO)" ON)
# The sanitizers intercept the very calls _FORTIFY_SOURCE replaces, and miss
# or misreport faults through them: a sanitizer build (TULLOR_SANITIZE, or
# -fsanitize= in CMAKE_CXX_FLAGS) leaves it out by default.
if(TULLOR_SANITIZE OR CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
    set(tullor_fortify_default OFF)
else()
    set(tullor_fortify_default ON)
endif()
option(TULLOR_FORTIFY "Check buffer sizes in C library calls (_FORTIFY_SOURCE)" ${tullor_fortify_default})

add_library(tullor_hardening INTERFACE)
if(TULLOR_HARDENING AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(tullor_hardening INTERFACE -fstack-protector-strong)
    target_compile_definitions(tullor_hardening INTERFACE _GLIBCXX_ASSERTIONS)
    if(TULLOR_FORTIFY)
        # It needs the optimiser, and warns without it.
        target_compile_definitions(tullor_hardening INTERFACE
            $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
    endif()
    if(WIN32)
        # MinGW-w64 keeps the fortified calls' helpers in libssp, which a
        # static program must link; the stack guard is our own
        # (src/hardening). Asked for from the start, it comes from the first
        # archive that has it, ours, before libssp, whatever object first
        # uses it, so libssp's is always left out. Control Flow Guard would
        # need -mguard=cf, which Debian's GCC 12 does not have.
        target_link_options(tullor_hardening INTERFACE -fstack-protector-strong
            -Wl,--undefined=__stack_chk_guard
            -Wl,--dynamicbase,--nxcompat,--high-entropy-va,--tsaware)
        target_link_libraries(tullor_hardening INTERFACE tullor_stack_guard ssp)
    else()
        # -fPIC, not -fPIE, though the programs link as PIE: Qt's libraries
        # bind their own data to themselves, and code built -fPIE takes a
        # copy of a Qt class's meta-object into the program, so that Qt's
        # qobject_cast no longer knows our subclasses of its widgets (a list
        # item of qtui::FileList then has no list, and no place on screen).
        target_compile_options(tullor_hardening INTERFACE -fPIC -fstack-clash-protection
            $<$<STREQUAL:${CMAKE_SYSTEM_PROCESSOR},x86_64>:-fcf-protection>)
        target_link_options(tullor_hardening INTERFACE -pie -Wl,-z,relro,-z,now)
    endif()
endif()

# The same sources give the same bytes wherever they were built: no build
# path in the objects (nor, through the debugging data, in the build ID),
# and on Windows no link time in the PE header.
add_library(tullor_reproducible INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(tullor_reproducible INTERFACE
        -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
        -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
    if(WIN32)
        target_link_options(tullor_reproducible INTERFACE -Wl,--no-insert-timestamp)
    endif()
endif()

# Everything a shipped program and the libraries it is made of link.
add_library(tullor_shipped INTERFACE)
target_link_libraries(tullor_shipped INTERFACE tullor_hardening tullor_reproducible)
