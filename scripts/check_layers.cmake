# Refuses an include that goes up the layers. Layers, bottom up: platform, engine, then
# lineart and raster (which never include each other), then displays. A file may include
# its own layer and the layers below it. The module layers (lineart, raster) reach the
# engine through engine/module_host.h: they may not include the headers of the engine's own
# state and of the calls that take the whole engine (module_engine_headers below). Run as
#   cmake -DVELMO_SOURCE_DIR=<repository> -P scripts/check_layers.cmake
# (the build runs it before compiling the library, ctest runs it as LayerIncludes).
# Each offending include is named with its file; the script then fails.
cmake_policy(SET CMP0007 NEW)
cmake_policy(SET CMP0057 NEW)
if(NOT VELMO_SOURCE_DIR)
  message(FATAL_ERROR "check_layers: VELMO_SOURCE_DIR is not set")
endif()

set(rank_platform 0)
set(rank_engine 1)
set(rank_lineart 2)
set(rank_raster 2)
set(rank_displays 3)
set(layers platform engine lineart raster displays)
set(module_layers lineart raster)
set(module_engine_headers engine/engine.h engine/services.h engine/frame_loop.h
                          engine/surface.h engine/file_pick.h)

set(faults "")
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE files RELATIVE "${VELMO_SOURCE_DIR}"
       "${VELMO_SOURCE_DIR}/${layer}/*.h" "${VELMO_SOURCE_DIR}/${layer}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${VELMO_SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "#[ \t]*include[ \t]*\"(([a-z_]+)/[^\"]*)\"")
        continue()
      endif()
      set(header "${CMAKE_MATCH_1}")
      set(target "${CMAKE_MATCH_2}")
      if(layer IN_LIST module_layers AND header IN_LIST module_engine_headers)
        string(STRIP "${line}" shown)
        list(APPEND faults
             "${file}: ${layer}/ reaches the engine through engine/module_host.h, not ${header}: ${shown}")
        continue()
      endif()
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
  message(FATAL_ERROR "includes the layer rules refuse:\n${text}")
endif()
