# Compiler flags that change what the arithmetic computes are refused. Every
# target compiles with -fno-fast-math -ffp-contract=off after the user's
# flags, which undoes them in our code, but a link with -ffast-math or -Ofast
# still adds the compiler's fast-math start-up file, which makes the SSE unit
# flush subnormal results to zero and read subnormal operands as zero before
# main runs; and -mfpmath=387 or the flush and denormal flags change every
# binary64 operation. RECURRENCE_ALLOW_UNSAFE_MATH_FLAGS=ON builds with them
# all the same: the programs then set their floating-point environment
# themselves at start (process/floating_point_environment.h), which keeps
# every result as in a plain build.
option(RECURRENCE_ALLOW_UNSAFE_MATH_FLAGS
       "Build even with value-changing floating-point flags (-ffast-math, -Ofast, ...) in the compiler or linker flags"
       OFF)

set(recurrence_unsafe_math_patterns
  "^-ffast-math$" "^-Ofast$" "^-funsafe-math-optimizations$" "^-ffinite-math-only$" "^-fno-signed-zeros$"
  "^-freciprocal-math$" "^-fassociative-math$" "^-fno-honor-nans$" "^-fno-honor-infinities$"
  "^-fcx-limited-range$" "^-mdaz-ftz$" "^-fdenormal-fp-math" "^-ffp-model=(fast|aggressive)$"
  "^-mfpmath=(387|both|sse\\+387|387\\+sse)$" "^/fp:fast$")

function(recurrence_refuse_unsafe_math_flags)
  set(variables CMAKE_CXX_FLAGS CMAKE_EXE_LINKER_FLAGS)
  foreach(config DEBUG RELEASE RELWITHDEBINFO MINSIZEREL ${CMAKE_BUILD_TYPE} ${CMAKE_CONFIGURATION_TYPES})
    string(TOUPPER "${config}" config)
    list(APPEND variables CMAKE_CXX_FLAGS_${config} CMAKE_EXE_LINKER_FLAGS_${config})
  endforeach()
  list(REMOVE_DUPLICATES variables)
  set(found "")
  foreach(variable IN LISTS variables)
    separate_arguments(flags NATIVE_COMMAND "${${variable}}")
    foreach(flag IN LISTS flags)
      foreach(pattern IN LISTS recurrence_unsafe_math_patterns)
        if(flag MATCHES "${pattern}")
          list(APPEND found "${flag} (in ${variable})")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(NOT found)
    return()
  endif()
  list(JOIN found ", " named)
  if(RECURRENCE_ALLOW_UNSAFE_MATH_FLAGS)
    message(WARNING "Floating-point flags that change results: ${named}. Built anyway "
                    "(RECURRENCE_ALLOW_UNSAFE_MATH_FLAGS=ON): our code is compiled with -fno-fast-math "
                    "-ffp-contract=off after them and the programs set round to nearest, no flush to zero "
                    "and no denormals-are-zero at start.")
  else()
    message(FATAL_ERROR "Floating-point flags that change results: ${named}. Every result of these "
                        "programs is exact to the last bit; these flags break that (a link with -ffast-math "
                        "or -Ofast makes the processor flush subnormals to zero before main). Remove them, "
                        "or configure with -DRECURRENCE_ALLOW_UNSAFE_MATH_FLAGS=ON to build anyway.")
  endif()
endfunction()

recurrence_refuse_unsafe_math_flags()
