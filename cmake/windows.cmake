# The Windows shape of the plug-ins, and the dialogs as real resources of varsync.dll.

# Makes a plug-in target a Windows plug-in DLL: named as the host expects (no "lib" prefix) and
# exporting ApiClientInit through a .def file under its decorated name and under no other (without
# a .def file the linker would export every symbol).
function(varsync_windows_client target)
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".dll")
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/client-export.def)
endfunction()

# The resource script comes from the dialog descriptions, written by varsync_rcgen: the one built
# here, run under Wine, or a native one named by VARSYNC_RCGEN.
set(VARSYNC_RCGEN "" CACHE FILEPATH "A native varsync_rcgen to write the resource script with")
if(TARGET varsync AND TARGET varsync_rcgen)
  set(script ${CMAKE_BINARY_DIR}/resources/dialogs.rc)
  if(VARSYNC_RCGEN)
    set(rcgen ${VARSYNC_RCGEN})
  else()
    set(rcgen varsync_rcgen)
  endif()
  add_custom_command(OUTPUT ${script}
                     COMMAND ${rcgen} ${script}
                     DEPENDS varsync_rcgen
                     COMMENT "Writing the dialogs' resource script"
                     VERBATIM)
  add_custom_target(varsync_dialog_script DEPENDS ${script})
  add_dependencies(varsync varsync_dialog_script)
  target_sources(varsync PRIVATE ${script})
endif()
