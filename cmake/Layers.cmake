# One library per folder, each linking only the one below it:
#   main > scenes > ui > content > delivery > settings > app > (proto) > platform > engine
# cmake/CheckLayers.cmake holds the same order and fails the build on an upward include.

# gw_layer_library(FOLDER BELOW [extra link targets...]) makes gw_<FOLDER> from FOLDER/*.cpp.
function(gw_layer_library folder below)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  add_library(gw_${folder} STATIC ${srcs})
  target_include_directories(gw_${folder} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(gw_${folder} PUBLIC ${below} ${ARGN})
  add_dependencies(gw_${folder} gw_layer_check)
endfunction()

# The check runs again whenever a source file changes, before anything compiles.
file(GLOB_RECURSE gw_layered_sources CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/engine/*.h ${CMAKE_SOURCE_DIR}/engine/*.cpp
  ${CMAKE_SOURCE_DIR}/platform/*.h ${CMAKE_SOURCE_DIR}/platform/*.cpp
  ${CMAKE_SOURCE_DIR}/settings/*.h ${CMAKE_SOURCE_DIR}/settings/*.cpp
  ${CMAKE_SOURCE_DIR}/delivery/*.h ${CMAKE_SOURCE_DIR}/delivery/*.cpp
  ${CMAKE_SOURCE_DIR}/content/*.h ${CMAKE_SOURCE_DIR}/content/*.cpp
  ${CMAKE_SOURCE_DIR}/app/*.h ${CMAKE_SOURCE_DIR}/app/*.cpp
  ${CMAKE_SOURCE_DIR}/ui/*.h ${CMAKE_SOURCE_DIR}/ui/*.cpp
  ${CMAKE_SOURCE_DIR}/scenes/*.h ${CMAKE_SOURCE_DIR}/scenes/*.cpp
  ${CMAKE_SOURCE_DIR}/main/*.h ${CMAKE_SOURCE_DIR}/main/*.cpp
  ${CMAKE_SOURCE_DIR}/tools/*.h ${CMAKE_SOURCE_DIR}/tools/*.cpp)
set(gw_layer_stamp ${CMAKE_BINARY_DIR}/layer-check.stamp)
add_custom_command(OUTPUT ${gw_layer_stamp}
  COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -DSTAMP=${gw_layer_stamp}
          -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
  DEPENDS ${gw_layered_sources} ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
  COMMENT "Checking the layers' includes")
add_custom_target(gw_layer_check DEPENDS ${gw_layer_stamp})
