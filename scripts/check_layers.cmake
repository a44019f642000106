# Refuses an include that goes up the layers. Layers, bottom up: platform, engine, then
# lineart and raster (which never include each other), then displays. A file may include
# its own layer and the layers below it. Run as
#   cmake -DVELMO_SOURCE_DIR=<repository> -P scripts/check_layers.cmake
# (the build runs it before compiling the library, ctest runs it as LayerIncludes).
# Each offending include is named with its file; the script then fails.
cmake_policy(SET CMP0007 NEW)
if(NOT VELMO_SOURCE_DIR)
  message(FATAL_ERROR "check_layers: VELMO_SOURCE_DIR is not set")
endif()

set(rank_platform 0)
set(rank_engine 1)
set(rank_lineart 2)
set(rank_raster 2)
set(rank_displays 3)
set(layers platform engine lineart raster displays)

set(faults "")
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE files RELATIVE "${VELMO_SOURCE_DIR}"
       "${VELMO_SOURCE_DIR}/${layer}/*.h" "${VELMO_SOURCE_DIR}/${layer}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${VELMO_SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "#[ \t]*include[ \t]*\"([a-z_]+)/")
        continue()
      endif()
      set(target "${CMAKE_MATCH_1}")
      if(NOT DEFINED rank_${target})
        continue()  # include/velmo C headers and the like
      endif()
      set(from ${rank_${layer}})
      set(to ${rank_${target}})
      if(to GREATER from OR (to EQUAL from AND NOT target STREQUAL layer))
        string(STRIP "${line}" shown)
        list(APPEND faults "${file}: ${layer}/ may not include ${target}/: ${shown}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "upward include across the layers:\n${text}")
endif()
