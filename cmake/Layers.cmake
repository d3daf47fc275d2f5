# One library per folder, each linking only the ones below it:
#   main > scenes > ui > content > delivery > settings > app > (proto) > platform > engine > zip > base
# cmake/LayerOrder.cmake holds the order; cmake/CheckLayers.cmake fails the build on an upward
# include.
include(${CMAKE_CURRENT_LIST_DIR}/LayerOrder.cmake)

# gw_layer_library(FOLDER [link targets...]) makes gw_<FOLDER> from FOLDER/*.cpp.
function(gw_layer_library folder)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  add_library(gw_${folder} STATIC ${srcs})
  target_include_directories(gw_${folder} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(gw_${folder} PUBLIC ${ARGN})
  add_dependencies(gw_${folder} gw_layer_check)
endfunction()

# The check runs again whenever a source file changes, before anything compiles.
set(gw_layered_sources "")
foreach(folder IN LISTS GW_LAYER_ORDER)
  file(GLOB_RECURSE folder_sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/${folder}/*.h ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  list(APPEND gw_layered_sources ${folder_sources})
endforeach()
set(gw_layer_stamp ${CMAKE_BINARY_DIR}/layer-check.stamp)
add_custom_command(OUTPUT ${gw_layer_stamp}
  COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -DSTAMP=${gw_layer_stamp}
          -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
  DEPENDS ${gw_layered_sources} ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
          ${CMAKE_SOURCE_DIR}/cmake/LayerOrder.cmake
  COMMENT "Checking the layers' includes")
add_custom_target(gw_layer_check DEPENDS ${gw_layer_stamp})
