# The tool-path check reads two versions of a program and judges them; it
# must not be able to relocate, or it could end up agreeing with the code it
# checks.  Lists every header each source of check/ pulls in, through every
# include, and fails where a header of the relocation is among them.
#   cmake -DCXX=<compiler> -DSOURCE_DIR=<top> -DBINARY_DIR=<build> -P check_layer.cmake
file(GLOB sources ${SOURCE_DIR}/check/*.cpp)
set(includes)
foreach(layer base os text nc check)
  list(APPEND includes -I${BINARY_DIR}/include_${layer})
endforeach()
foreach(source ${sources})
  execute_process(COMMAND ${CXX} -std=c++20 -MM ${includes} ${source}
    OUTPUT_VARIABLE headers RESULT_VARIABLE failed ERROR_VARIABLE errors)
  if(failed)
    message(FATAL_ERROR "${source}: ${errors}")
  endif()
  foreach(relocation nc/relocation.h nc/xy_shift.h nc/address_word.h)
    string(FIND "${headers}" "${relocation}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${source} includes ${relocation}")
    endif()
  endforeach()
endforeach()
