# CMake functions for extension modules built with Quorl Python. Available after
# find_package(QuorlPython CONFIG) or add_subdirectory(<quorl-python>); both define the runtime
# target quorl::python these functions use.
#
# quorl_python_add_module(<name> <source>...)
#   Builds the extension module <name> for the Python the runtime was built for: file name
#   <name>.<SOABI>.so (<name>.so for Python 2.7), no "lib" prefix, hidden visibility, linked to
#   the runtime. The module does not link libpython; the interpreter that imports it provides those
#   symbols.
#
# quorl_python_install_runtime(DESTINATION <dir> [COMPONENT <component>])
#   Installs the runtime's shared library into <dir> under its soname (libquorl_python3.so.M.N, one
#   file, no links), for packages that ship it beside their modules (wheels). Give the modules an
#   INSTALL_RPATH relative to $ORIGIN that reaches <dir>.
include_guard(GLOBAL)

function(_quorl_python_runtime_target out)
  if(NOT TARGET quorl::python)
    message(FATAL_ERROR
      "${_quorl_python_caller}: there is no Quorl Python runtime in this project (target "
      "quorl::python). Call find_package(QuorlPython CONFIG REQUIRED) or "
      "add_subdirectory(<quorl-python source>) before it.")
  endif()
  get_target_property(aliased quorl::python ALIASED_TARGET)
  if(aliased)
    set(${out} ${aliased} PARENT_SCOPE)
  else()
    set(${out} quorl::python PARENT_SCOPE)
  endif()
endfunction()

function(quorl_python_add_module name)
  set(_quorl_python_caller "quorl_python_add_module(${name})")
  if(ARGC LESS 2)
    message(FATAL_ERROR
      "quorl_python_add_module(${name}) has no source files: list the module's C++ files after "
      "its name, e.g. quorl_python_add_module(${name} ${name}.cpp).")
  endif()
  _quorl_python_runtime_target(runtime)
  get_target_property(soabi ${runtime} QUORL_PYTHON_SOABI)
  get_target_property(pyversion ${runtime} QUORL_PYTHON_PYTHON_VERSION)
  # Python3_SOABI is the Python this project found (FindPython3 sets it in the caller's scope);
  # a module built for another one would not load, or would miscount references.
  if(DEFINED Python3_SOABI AND NOT Python3_SOABI STREQUAL soabi)
    message(FATAL_ERROR
      "quorl_python_add_module(${name}): this project found Python ${Python3_VERSION} "
      "(${Python3_EXECUTABLE}, ABI ${Python3_SOABI}), but the Quorl Python runtime was built for "
      "Python ${pyversion} (ABI ${soabi}). Configure with -DPython3_EXECUTABLE= naming a Python "
      "${pyversion}, or use a Quorl Python runtime built for this Python.")
  endif()
  add_library(${name} MODULE ${ARGN})
  target_link_libraries(${name} PRIVATE quorl::python)
  # Python 2.7 has no ABI tag in module file names.
  if(soabi)
    set(suffix ".${soabi}${CMAKE_SHARED_MODULE_SUFFIX}")
  else()
    set(suffix "${CMAKE_SHARED_MODULE_SUFFIX}")
  endif()
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX "${suffix}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# quorl_python_add_stubs(<target> [PACKAGE <package>] [OUTPUT_DIRECTORY <dir>]
#                        [IMPORTS <module>...] [PYTHONPATH <path>...])
#   Writes the .pyi stub of the extension module <target> once it is built (python3 -m
#   quorl_python.stubgen), in a target of its own, <target>_stubs, part of the default build: a
#   failing stub step fails the build but leaves the module in place. The stub goes into <dir>
#   (default: the module's own directory): <dir>/<target>.pyi, or <dir>/<package>/<target>.pyi for
#   a module of the package <package> (imported as <package>.<target> from the module's directory,
#   without running the package's __init__). A module with submodules gets a stub package
#   (<dir>/<target>/__init__.pyi). IMPORTS names modules imported first, whose classes the module's
#   functions take or return (targets among them are built first); PYTHONPATH lists further
#   directories those imports need.
function(quorl_python_add_stubs target)
  set(_quorl_python_caller "quorl_python_add_stubs(${target})")
  cmake_parse_arguments(PARSE_ARGV 1 stubs "" "OUTPUT_DIRECTORY;PACKAGE" "PYTHONPATH;IMPORTS")
  if(NOT TARGET ${target})
    message(FATAL_ERROR "quorl_python_add_stubs(${target}): there is no target ${target}; call "
                        "quorl_python_add_module(${target} ...) first.")
  endif()
  _quorl_python_runtime_target(runtime)
  get_target_property(package_dir ${runtime} QUORL_PYTHON_PACKAGE_DIR)
  if(NOT package_dir OR NOT EXISTS "${package_dir}/quorl_python/stubgen.py")
    message(FATAL_ERROR
      "quorl_python_add_stubs(${target}): the Python package quorl_python is not where this Quorl "
      "Python was installed (${package_dir}); reinstall the library.")
  endif()
  if(Python3_EXECUTABLE)
    set(python "${Python3_EXECUTABLE}")
  elseif(QUORL_PYTHON_EXECUTABLE)
    set(python "${QUORL_PYTHON_EXECUTABLE}")
  else()
    message(FATAL_ERROR "quorl_python_add_stubs(${target}): no Python interpreter was found.")
  endif()
  set(module ${target})
  set(options)
  if(stubs_PACKAGE)
    set(module ${stubs_PACKAGE}.${target})
    list(APPEND options --package "${stubs_PACKAGE}=$<TARGET_FILE_DIR:${target}>")
  endif()
  set(depends ${target})
  foreach(imported ${stubs_IMPORTS})
    list(APPEND options --import ${imported})
    string(REGEX REPLACE "^.*\\." "" imported_target "${imported}")
    if(TARGET ${imported_target})
      list(APPEND depends ${imported_target})
    endif()
  endforeach()
  if(NOT stubs_OUTPUT_DIRECTORY)
    set(stubs_OUTPUT_DIRECTORY "$<TARGET_FILE_DIR:${target}>")
  endif()
  set(path "$<TARGET_FILE_DIR:${target}>" ${stubs_PYTHONPATH} "${package_dir}")
  string(REPLACE ";" ":" path "${path}")
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}.stubs.stamp")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND ${CMAKE_COMMAND} -E env "PYTHONPATH=${path}" PYTHONDONTWRITEBYTECODE=1
            "${python}" -m quorl_python.stubgen ${module} -o "${stubs_OUTPUT_DIRECTORY}" ${options}
    COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
    DEPENDS ${depends} "${package_dir}/quorl_python/stubgen.py"
            "${package_dir}/quorl_python/_stub_names.py"
    COMMENT "Writing the stub of ${module}"
    VERBATIM)
  add_custom_target(${target}_stubs ALL DEPENDS "${stamp}")
endfunction()

function(quorl_python_install_runtime)
  set(_quorl_python_caller "quorl_python_install_runtime")
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "DESTINATION;COMPONENT" "")
  if(NOT arg_DESTINATION)
    message(FATAL_ERROR "quorl_python_install_runtime needs DESTINATION <dir>, e.g. the package "
                        "directory its modules are installed into.")
  endif()
  _quorl_python_runtime_target(runtime)
  set(destination "${arg_DESTINATION}")
  if(NOT IS_ABSOLUTE "${destination}")
    set(destination "\${CMAKE_INSTALL_PREFIX}/${destination}")
  endif()
  set(component "")
  if(arg_COMPONENT)
    set(component COMPONENT ${arg_COMPONENT})
  endif()
  # One regular file named like the soname: wheels keep no symbolic links, and modules ask for the
  # soname.
  install(CODE "file(INSTALL DESTINATION \"${destination}\" TYPE FILE
                     RENAME \"$<TARGET_SONAME_FILE_NAME:${runtime}>\"
                     FILES \"$<TARGET_FILE:${runtime}>\")"
          ${component})
endfunction()
