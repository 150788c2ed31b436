# quorl_python_add_module(name source...): builds the extension module `name` (loadable by the
# Python found by find_package(Python3), or Python2 in the Python 2 configuration; right suffix,
# no "lib" prefix), linked to the runtime. The module does not link libpython; the interpreter
# provides those symbols when it imports it.
function(quorl_python_add_module name)
  if(QUORL_PYTHON_MAJOR EQUAL 2)
    Python2_add_library(${name} MODULE ${ARGN})
  else()
    Python3_add_library(${name} MODULE WITH_SOABI ${ARGN})
  endif()
  target_link_libraries(${name} PRIVATE ${QUORL_PYTHON_RUNTIME})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()
