# Built-in assets are compiled into the binary, so the app finds them wherever it is installed.
# gw_asset(NAME FILE [DEPENDS target]) adds one; gw_add_builtin_assets(target) makes the library.
set_property(GLOBAL PROPERTY GW_ASSET_NAMES "")
set_property(GLOBAL PROPERTY GW_ASSET_FILES "")
set_property(GLOBAL PROPERTY GW_ASSET_DEPENDS "")

function(gw_asset name file)
  cmake_parse_arguments(A "" "" "DEPENDS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY GW_ASSET_NAMES "${name}")
  set_property(GLOBAL APPEND PROPERTY GW_ASSET_FILES "${file}")
  if(A_DEPENDS)
    set_property(GLOBAL APPEND PROPERTY GW_ASSET_DEPENDS ${A_DEPENDS})
  endif()
endfunction()

function(gw_add_builtin_assets target)
  # The build number and every sprite under assets/sprites, by its path below that folder.
  file(WRITE ${CMAKE_BINARY_DIR}/assets/Build.txt.in "${GW_BUILD_NUMBER}")
  configure_file(${CMAKE_BINARY_DIR}/assets/Build.txt.in ${CMAKE_BINARY_DIR}/assets/Build.txt COPYONLY)
  gw_asset("Build" ${CMAKE_BINARY_DIR}/assets/Build.txt)
  gw_asset("settings.json" ${CMAKE_SOURCE_DIR}/assets/settings.json)
  # The licences of what the app ships, shown in its About panel.
  gw_asset("licences.txt" ${CMAKE_SOURCE_DIR}/assets/about/licences.txt)
  file(GLOB_RECURSE sprites CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/assets/sprites
       ${CMAKE_SOURCE_DIR}/assets/sprites/*.svg)
  foreach(s ${sprites})
    gw_asset("sprites/${s}" ${CMAKE_SOURCE_DIR}/assets/sprites/${s})
  endforeach()

  get_property(names GLOBAL PROPERTY GW_ASSET_NAMES)
  get_property(files GLOBAL PROPERTY GW_ASSET_FILES)
  get_property(deps GLOBAL PROPERTY GW_ASSET_DEPENDS)
  set(manifest ${CMAKE_BINARY_DIR}/assets/manifest.txt)
  set(lines "")
  foreach(n f IN ZIP_LISTS names files)
    string(APPEND lines "${n}\t${f}\n")
  endforeach()
  file(GENERATE OUTPUT ${manifest} CONTENT "${lines}")
  set(out ${CMAKE_BINARY_DIR}/assets/BuiltinAssetsData.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND gw_embed ${manifest} ${out}
    DEPENDS gw_embed ${files} ${deps} ${manifest}
    COMMENT "Embedding built-in assets")
  add_library(${target} STATIC ${out})
  target_link_libraries(${target} PUBLIC gw_engine)
endfunction()
