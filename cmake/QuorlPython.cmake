# quorl_python_add_module(name source...): builds the extension module `name` (loadable by the
# Python found by find_package(Python3), right suffix, no "lib" prefix), linked to the runtime.
# The module does not link libpython; the interpreter provides those symbols when it imports it.
function(quorl_python_add_module name)
  Python3_add_library(${name} MODULE WITH_SOABI ${ARGN})
  target_link_libraries(${name} PRIVATE quorl_python3)
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# quorl_python_add_stubs(target [OUTPUT_DIRECTORY dir] [PYTHONPATH path...] [IMPORTS module...]):
# after the extension module `target` builds, writes its .pyi stub (python3 -m
# quorl_python.stubgen) into `dir` (default: the module's own output directory). IMPORTS names
# modules imported first, whose classes the stubbed module's functions take or return;
# PYTHONPATH lists further directories those imports need. The module's own directory and the
# quorl_python package are always on the path.
function(quorl_python_add_stubs target)
  cmake_parse_arguments(PARSE_ARGV 1 stubs "" "OUTPUT_DIRECTORY" "PYTHONPATH;IMPORTS")
  set(imports)
  foreach(module ${stubs_IMPORTS})
    list(APPEND imports --import ${module})
  endforeach()
  if(NOT stubs_OUTPUT_DIRECTORY)
    set(stubs_OUTPUT_DIRECTORY "$<TARGET_FILE_DIR:${target}>")
  endif()
  if(NOT QUORL_PYTHON_PACKAGE_DIR)
    set(QUORL_PYTHON_PACKAGE_DIR "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../python")
  endif()
  set(path "$<TARGET_FILE_DIR:${target}>" ${stubs_PYTHONPATH} "${QUORL_PYTHON_PACKAGE_DIR}")
  string(REPLACE ";" ":" path "${path}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E env "PYTHONPATH=${path}" PYTHONDONTWRITEBYTECODE=1
            ${Python3_EXECUTABLE} -m quorl_python.stubgen ${target} -o "${stubs_OUTPUT_DIRECTORY}"
            ${imports}
    COMMENT "Writing the stub of ${target}"
    VERBATIM)
endfunction()
