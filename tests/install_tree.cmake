# Installs the build in BUILD_DIR with prefix /usr into DEST_DIR, as a
# distribution's package build does (DESTDIR), and checks what lands there:
# both programs, runnable, and every man page of SOURCE_DIR/docs with the
# project's VERSION on its title line.
foreach(var BUILD_DIR SOURCE_DIR DEST_DIR VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "install_tree.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE ${DEST_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${DEST_DIR}
                        ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${output}")
endif()

set(failures "")
foreach(program quillog quillog-report)
  set(path ${DEST_DIR}/usr/bin/${program})
  if(NOT EXISTS ${path})
    string(APPEND failures "missing: usr/bin/${program}\n")
  else()
    # Runnable: without a terminal quillog says so and ends with 1; the
    # report tool writes its report or its usage. Either way it must start.
    execute_process(COMMAND ${path} RESULT_VARIABLE run INPUT_FILE /dev/null
                    OUTPUT_QUIET ERROR_QUIET)
    if(NOT run MATCHES "^[0-9]+$")
      string(APPEND failures "usr/bin/${program} does not run: ${run}\n")
    endif()
  endif()
endforeach()

file(GLOB pages ${SOURCE_DIR}/docs/*.1.in)
if(NOT pages)
  string(APPEND failures "no man page templates in ${SOURCE_DIR}/docs\n")
endif()
foreach(page ${pages})
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE "\\.in$" "" name ${name})
  set(path ${DEST_DIR}/usr/share/man/man1/${name})
  if(NOT EXISTS ${path})
    string(APPEND failures "missing: usr/share/man/man1/${name}\n")
    continue()
  endif()
  file(STRINGS ${path} title REGEX "^\\.TH ")
  if(NOT title MATCHES "\"Quillog ${VERSION}\"")
    string(APPEND failures "${name}: its .TH line does not carry \"Quillog ${VERSION}\": ${title}\n")
  endif()
  file(READ ${path} text)
  if(text MATCHES "@[A-Za-z_]+@")
    string(APPEND failures "${name}: a placeholder was not filled in: ${CMAKE_MATCH_0}\n")
  endif()
endforeach()

foreach(doc LICENSE README.md)
  if(NOT EXISTS ${DEST_DIR}/usr/share/doc/quillog/${doc})
    string(APPEND failures "missing: usr/share/doc/quillog/${doc}\n")
  endif()
endforeach()

file(REMOVE_RECURSE ${DEST_DIR})
if(failures)
  message(FATAL_ERROR "install tree:\n${failures}")
endif()
