# The Windows shape of the plug-ins: a DLL named as the host expects (no "lib" prefix) that exports
# ApiClientInit through a .def file under its decorated name and under no other.

# Makes a plug-in target a Windows plug-in DLL.
function(varsync_windows_client target)
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".dll")
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/client-export.def)
endfunction()

if(TARGET varsync)
  varsync_windows_client(varsync)
endif()
