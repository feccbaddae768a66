# nlohmann-json for the cross build. The library is header-only, so the build machine's headers do;
# they are copied to a folder of their own because handing the cross compiler the build machine's
# /usr/include would mix its C library headers with the target's.
find_path(VARSYNC_NLOHMANN_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include /usr/local/include
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT VARSYNC_NLOHMANN_JSON_INCLUDE)
  set(nlohmann_json_FOUND FALSE)
  set(nlohmann_json_NOT_FOUND_MESSAGE "nlohmann/json.hpp not found on the build machine")
  return()
endif()
set(_varsync_staged ${CMAKE_BINARY_DIR}/staged-include)
file(COPY ${VARSYNC_NLOHMANN_JSON_INCLUDE}/nlohmann DESTINATION ${_varsync_staged})
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
                        INTERFACE_INCLUDE_DIRECTORIES ${_varsync_staged})
endif()
set(nlohmann_json_FOUND TRUE)
