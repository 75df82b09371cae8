# cmake -DQUILLET_BUILD=... -DQUILLET_SOURCE=... -DCONSUMER_SOURCE=... -DWORK=... -DGENERATOR=... -P run.cmake
# Installs the build into WORK/prefix, then builds and runs the consumer
# project against it, and configures a project that holds Quillet as a
# subdirectory without GoogleTest. Any step that fails fails the test with
# its output.
function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("-- ${what}\n${out}${err}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc})")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
step("install" ${CMAKE_COMMAND} --install ${QUILLET_BUILD} --prefix ${prefix})
step("configure the consumer"
  ${CMAKE_COMMAND} -E env "PKG_CONFIG_PATH=${prefix}/lib/pkgconfig:${prefix}/lib/x86_64-linux-gnu/pkgconfig"
  ${CMAKE_COMMAND} -S ${CONSUMER_SOURCE} -B ${WORK}/build -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release)
step("build the consumer" ${CMAKE_COMMAND} --build ${WORK}/build)
step("the component and its signals" ${WORK}/build/consumer)
step("the engine through find_package" ${WORK}/build/engine)
step("the engine through pkg-config" ${WORK}/build/engine_pc)
step("the installed command" ${prefix}/bin/quillet --version)
step("the installed viewer" ${prefix}/bin/quillet-viewer --version)
# GoogleTest made unfindable: a subproject must not look for it (nor for
# sqlite3, which then stays out of its cache).
step("configure Quillet as a subdirectory"
  ${CMAKE_COMMAND} -S ${CONSUMER_SOURCE}/subdir -B ${WORK}/subdir -G ${GENERATOR}
    -DQUILLET_SOURCE=${QUILLET_SOURCE} -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
file(STRINGS ${WORK}/subdir/CMakeCache.txt sqlite REGEX "^SQLITE3_EXECUTABLE")
if(sqlite)
  message(FATAL_ERROR "a subproject looked for sqlite3: ${sqlite}")
endif()
