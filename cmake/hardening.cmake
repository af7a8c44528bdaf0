# The programs hardened as Debian builds its packages (dpkg-buildflags with
# hardening=+all): checked buffer sizes in libc calls, stack protector and
# stack clash protection, control-flow protection where the compiler has it,
# position-independent executables, and relocations made read-only once they
# are all bound at start-up. Every target gets them, so the tests run what is
# installed.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
check_pie_supported(OUTPUT_VARIABLE tallora_pie_problem LANGUAGES C CXX)
if(NOT CMAKE_CXX_LINK_PIE_SUPPORTED)
  message(WARNING "The programs are not position-independent: ${tallora_pie_problem}")
endif()

foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "TALLORA_CXX_HAS${flag}" has_flag)
  check_cxx_compiler_flag(${flag} ${has_flag})
  if(${has_flag})
    add_compile_options(${flag})
  endif()
endforeach()

check_linker_flag(CXX "-Wl,-z,relro,-z,now" TALLORA_LINKER_HAS_BIND_NOW)
if(TALLORA_LINKER_HAS_BIND_NOW)
  add_link_options(-Wl,-z,relro,-z,now)
endif()

# _FORTIFY_SOURCE works only in optimised code (glibc warns and ignores it
# at -O0), so it goes to the build types whose flags optimise; flags that
# set it already (such as Debian's CPPFLAGS) are left as they are.
function(tallora_optimises config result)
  string(TOUPPER "${config}" upper)
  string(REGEX MATCHALL " -O[^ ]*" levels " ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${upper}} ")
  set(optimises FALSE)
  if(levels)
    list(GET levels -1 last) # the last -O wins
    if(NOT last STREQUAL " -O0")
      set(optimises TRUE)
    endif()
  endif()
  set(${result} ${optimises} PARENT_SCOPE)
endfunction()

if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    set(configs ${CMAKE_CONFIGURATION_TYPES})
  else()
    set(configs ${CMAKE_BUILD_TYPE})
  endif()
  set(fortified "")
  foreach(config ${configs})
    tallora_optimises(${config} optimises)
    if(optimises)
      list(APPEND fortified ${config})
    endif()
  endforeach()
  if(fortified)
    list(JOIN fortified "," fortified)
    add_compile_definitions($<$<CONFIG:${fortified}>:_FORTIFY_SOURCE=2>)
  endif()
endif()
