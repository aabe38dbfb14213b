# One static library per source folder, named after its place under src/ ("platform/rtl" ->
# platform_rtl), with src/ as the include root so that includes read "platform/rtl/AnsiString.h".
# DEPENDS are the libraries its headers include; PRIVATE_DEPENDS those only its sources use, so
# their headers (mysql.h, uuid) reach no library above it.
# STEPS names the unit start-up functions (void F(), global namespace) the library defines. The
# start-up table refers to them weakly, and a weak reference pulls no object out of an archive, so
# every program linking the library is told to keep them.
function(project_library name)
  cmake_parse_arguments(arg "" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS;STEPS" ${ARGN})
  add_library(${name} STATIC ${arg_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC project_options ${arg_DEPENDS} PRIVATE ${arg_PRIVATE_DEPENDS})
  foreach(step IN LISTS arg_STEPS)
    string(LENGTH "${step}" length)
    target_link_options(${name} INTERFACE "LINKER:--undefined=_Z${length}${step}v")
  endforeach()
endfunction()

# One GoogleTest program per library, sharing the test main that runs the start-up steps of the
# units the program links.
# Every discovered test gets a timeout, so a hung test fails instead of stalling CI.
# SERVER marks programs that use the demo server: they share one CTest resource lock. CLUSTER
# marks those that start a throwaway cluster: one at a time too.
function(project_test name)
  cmake_parse_arguments(arg "SERVER;CLUSTER" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE test_main ${arg_DEPENDS})
  set(properties TIMEOUT 60)
  if(arg_SERVER)
    # round trips to a server, and a sanitizer build on a busy machine, take longer
    set(properties TIMEOUT 240 RESOURCE_LOCK demo_server)
  elseif(arg_CLUSTER)
    # a throwaway cluster of three servers: one at a time, on the machine's two cores
    set(properties TIMEOUT 240 RESOURCE_LOCK throwaway_cluster)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 30
    PROPERTIES ${properties})
endfunction()
