# cmake -DFILE=<json file> -DKEYS=<a;path;of;keys> -P json.cmake: prints the value at KEYS (null,
# true and false as in JSON, an object or array as JSON), or fails when the file is not JSON or
# has no such value.
file(READ "${FILE}" document)
string(JSON type ERROR_VARIABLE error TYPE "${document}" ${KEYS})
if(error)
  message(FATAL_ERROR "${FILE}: ${error}")
endif()
string(JSON value GET "${document}" ${KEYS})
if(type STREQUAL "NULL")
  set(value null)
elseif(type STREQUAL "BOOLEAN")
  if(value)
    set(value true)
  else()
    set(value false)
  endif()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${value}")
