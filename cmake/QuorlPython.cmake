# quorl_python_add_module(name source...): builds the extension module `name` (loadable by the
# Python found by find_package(Python3), right suffix, no "lib" prefix), linked to the runtime.
# The module does not link libpython; the interpreter provides those symbols when it imports it.
# A Python outside the supported versions stops the configuration here.
include(${CMAKE_CURRENT_LIST_DIR}/QuorlPythonCheckVersion.cmake)
function(quorl_python_add_module name)
  quorl_python_check_version("${Python3_VERSION}" "${Python3_EXECUTABLE}" "${Python3_INTERPRETER_ID}")
  Python3_add_library(${name} MODULE WITH_SOABI ${ARGN})
  target_link_libraries(${name} PRIVATE quorl_python3)
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()
