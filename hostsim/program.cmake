# The hostsim program; its commands live in program/ inside the library, main only reads the
# command line.
add_executable(hostsim ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_link_libraries(hostsim PRIVATE hostsim_lib)
if(WIN32)
  # CommandLineToArgvW: the command line as UTF-16.
  target_link_libraries(hostsim PRIVATE shell32)
endif()
