# Build profiles, linker and compiler cache.
#
# "Check" is the build type of scripts/test and CI: no optimisation and no debug information
# (the fastest compilation of this tree; assertions stay on). project() already leaves an empty
# cache entry for these flags, so a value set here would never be used: -O1 compiled each file
# 1.1 to 1.8 times slower and started the client no faster. RelWithDebInfo (the default) and
# Debug keep full debug information.
set(CMAKE_CXX_FLAGS_CHECK "" CACHE STRING "C++ flags of the Check build type")
set(CMAKE_C_FLAGS_CHECK "" CACHE STRING "C flags of the Check build type")
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_CHECK "" CACHE STRING "Linker flags of the Check build type")
endforeach()
mark_as_advanced(CMAKE_CXX_FLAGS_CHECK CMAKE_C_FLAGS_CHECK CMAKE_EXE_LINKER_FLAGS_CHECK
  CMAKE_SHARED_LINKER_FLAGS_CHECK CMAKE_MODULE_LINKER_FLAGS_CHECK)
# Imported packages have no Check configuration: use their release builds.
set(CMAKE_MAP_IMPORTED_CONFIG_CHECK Release RelWithDebInfo MinSizeRel None Debug "")

include(CheckLinkerFlag)

# The fastest linker at hand: mold, then lld, else the default.
option(TAVIK_FAST_LINKER "Link with mold or lld when present" ON)
if(TAVIK_FAST_LINKER)
  foreach(linker mold lld)
    check_linker_flag(CXX "-fuse-ld=${linker}" TAVIK_LINKER_${linker})
    if(TAVIK_LINKER_${linker})
      add_link_options(-fuse-ld=${linker})
      set(TAVIK_LINKER_OPTION -fuse-ld=${linker})
      break()
    endif()
  endforeach()
endif()

# Start-up of every program: a library none of its objects refers to is not recorded as needed
# (the loader would map and relocate it, and run its initialisers, at every start), and
# unreferenced sections are dropped.
add_link_options(LINKER:--as-needed LINKER:-O1 LINKER:--gc-sections)
# The static initialisers of all objects side by side: merged into .text, each object's lies among
# its own code, and running them before main faulted in a page of the executable for nearly each.
set(CMAKE_REQUIRED_LINK_OPTIONS ${TAVIK_LINKER_OPTION})
check_linker_flag(CXX "LINKER:-z,keep-text-section-prefix" TAVIK_LINKER_KEEP_TEXT_PREFIX)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(TAVIK_LINKER_KEEP_TEXT_PREFIX)
  add_link_options(LINKER:-z,keep-text-section-prefix)
endif()

# clang stamps a precompiled header with its inputs' times, so one restored from the cache would be
# refused; without the stamp the cache key (the headers' contents) decides.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-Xclang -fno-pch-timestamp)
endif()

# ccache, set up so that it caches precompiled headers too and so that a build in another folder
# of the same machine (a fresh clone) hits the entries of this one: paths below the source folder
# are hashed relative to the build folder. Every compilation is logged to ccache-stats.log in the
# build folder, which scripts/build-report reads.
option(TAVIK_CCACHE "Compile through ccache when present" ON)
find_program(CCACHE_PROGRAM ccache)
find_program(ENV_PROGRAM env)
if(TAVIK_CCACHE AND CCACHE_PROGRAM AND ENV_PROGRAM)
  set(TAVIK_CCACHE_LAUNCHER
    ${ENV_PROGRAM}
    CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
    CCACHE_NOHASHDIR=1
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    CCACHE_STATSLOG=${CMAKE_BINARY_DIR}/ccache-stats.log
    ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${TAVIK_CCACHE_LAUNCHER})
  set(CMAKE_C_COMPILER_LAUNCHER ${TAVIK_CCACHE_LAUNCHER})
endif()
