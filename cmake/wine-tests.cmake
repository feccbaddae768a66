# Tests that run the Windows build (made with the mingw preset) under 32-bit Wine.
set(VARSYNC_WINDOWS_BIN "" CACHE PATH
    "bin folder of the Windows build (varsync.dll, hostsim.exe); when set, ctest also runs it under Wine")

# Registers a test that runs a Windows program under Wine: varsync_add_wine_test(NAME program args...)
function(varsync_add_wine_test name)
  if(NOT VARSYNC_WINDOWS_BIN)
    return()
  endif()
  add_test(NAME ${name} COMMAND ${VARSYNC_WINE_RUN} ${ARGN})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_prefix LABELS wine TIMEOUT 300
                       ENVIRONMENT "VARSYNC_WINEPREFIX=${VARSYNC_WINEPREFIX}")
endfunction()

if(VARSYNC_WINDOWS_BIN)
  get_filename_component(VARSYNC_WINDOWS_BIN "${VARSYNC_WINDOWS_BIN}" ABSOLUTE BASE_DIR ${CMAKE_BINARY_DIR})
  find_program(VARSYNC_WINE wine REQUIRED)
  find_program(VARSYNC_MINGW_OBJDUMP i686-w64-mingw32-objdump REQUIRED)
  set(VARSYNC_WINE_RUN ${PROJECT_SOURCE_DIR}/tools/wine-run.sh)
  # The Windows build's own prefix (its build runs a generator under Wine), so that it is made once.
  get_filename_component(VARSYNC_WINEPREFIX ${VARSYNC_WINDOWS_BIN}/../wine-prefix ABSOLUTE)
  # Making the prefix takes seconds; it is made once, before the first run needs it.
  add_test(NAME wine.prefix COMMAND ${VARSYNC_WINE_RUN} --prefix=${VARSYNC_WINEPREFIX})
  set_tests_properties(wine.prefix PROPERTIES FIXTURES_SETUP wine_prefix LABELS wine TIMEOUT 360)
endif()

# The Windows twin of a scenario test: the same scenario run by hostsim.exe under Wine against the
# DLL of the same plug-in target, in the same folder. It passes when that run passes its own
# expectations and prints exactly what the native run prints (transcript and host call count).
# varsync_add_wine_scenario(TEST_NAME SCENARIO_FILE CLIENT_TARGET FOLDER [HOSTSIM_ARGS...])
# registers TEST_NAME.wine; HOSTSIM_ARGS go to both runs.
function(varsync_add_wine_scenario name scenario client folder)
  if(NOT VARSYNC_WINDOWS_BIN)
    return()
  endif()
  add_test(NAME ${name}.wine
           COMMAND ${PROJECT_SOURCE_DIR}/tests/windows/same-run.sh ${scenario}
                   $<TARGET_FILE:hostsim> $<TARGET_FILE:${client}> ${VARSYNC_WINE_RUN}
                   ${VARSYNC_WINDOWS_BIN}/hostsim.exe ${VARSYNC_WINDOWS_BIN}/${client}.dll ${ARGN}
           WORKING_DIRECTORY ${folder})
  set_tests_properties(${name}.wine PROPERTIES FIXTURES_REQUIRED wine_prefix TIMEOUT 300
                       LABELS "scenario;wine" ENVIRONMENT "VARSYNC_WINEPREFIX=${VARSYNC_WINEPREFIX}")
endfunction()
