# Installs the build into a staging folder, as a package would (DESTDIR, prefix /opt/quorlin), and
# checks that the desktop entry starts the program in the folder that holds the six pictures.
# Run with -DBUILD_DIR=<build tree> -DPICTURES_DIR=<source pictures> -DSTAGE_DIR=<scratch folder>.
set(prefix /opt/quorlin)
file(REMOVE_RECURSE ${STAGE_DIR})
set(ENV{DESTDIR} ${STAGE_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                OUTPUT_QUIET RESULT_VARIABLE installed)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${installed}")
endif()

set(entry ${STAGE_DIR}${prefix}/share/applications/quorlin.desktop)
file(STRINGS ${entry} paths REGEX "^Path=")
if(NOT paths STREQUAL "Path=${prefix}/share/quorlin")
  message(FATAL_ERROR "the desktop entry's working folder is \"${paths}\", not ${prefix}/share/quorlin")
endif()
file(STRINGS ${entry} execs REGEX "^Exec=")
if(NOT execs STREQUAL "Exec=${prefix}/bin/quorlin" OR NOT EXISTS ${STAGE_DIR}${prefix}/bin/quorlin)
  message(FATAL_ERROR "the desktop entry does not start the installed program: \"${execs}\"")
endif()
foreach(number RANGE 1 6)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${PICTURES_DIR}/${number}.jpg
                          ${STAGE_DIR}${prefix}/share/quorlin/${number}.jpg
                  RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "${number}.jpg is not installed in the working folder")
  endif()
endforeach()
file(REMOVE_RECURSE ${STAGE_DIR})
