# gw_launcher(TARGET OUT_VAR): the path that starts TARGET's program on this machine. Normally the
# program itself; in a cross build with an emulator, a script that execs the emulator on it, so
# that a test can start it by one path, from argv or a shell line, and the child's pid (signals,
# waits) is the program's own.
function(gw_launcher target out_var)
  if(NOT CMAKE_CROSSCOMPILING OR NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(${out_var} "$<TARGET_FILE:${target}>" PARENT_SCOPE)
    return()
  endif()
  set(words "")
  foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
    string(APPEND words "'${word}' ")
  endforeach()
  set(script ${CMAKE_BINARY_DIR}/launchers/${target})
  file(GENERATE OUTPUT ${script}
    CONTENT "#!/bin/sh\nexec ${words}'$<TARGET_FILE:${target}>' \"$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                     WORLD_EXECUTE)
  set(${out_var} ${script} PARENT_SCOPE)
endfunction()
