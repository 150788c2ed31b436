# Installation: headers, the runtime (one directory per Python it was built for), the CMake package,
# the pkg-config files and the Python package quorl_python. Included by the top-level CMakeLists.txt
# when QUORL_PYTHON_INSTALL is on.
#
#   include/quorl/...                                   headers (the same for every Python)
#   lib/quorl_python/<tag>/libquorl_python3.so.M.N...   the runtime built for Python <tag>
#                                                       (libquorl_python.so.M.N... for 2.7)
#   lib/cmake/QuorlPython/QuorlPythonConfig.cmake       the package; picks the runtime whose <tag>
#   lib/cmake/QuorlPython/QuorlPythonTargets-<tag>.cmake  matches the Python3 the consumer found
#   lib/pkgconfig/quorl-python-<M.N><flags>.pc          one per Python; quorl-python3.pc names the
#                                                       Python 3 one installed last
#   lib/python<M.N>/site-packages/quorl_python/         python3 -m quorl_python, the pytest plugin
#                                                       (Python 3 only)
#
# <tag> is python<M.N><abiflags>: python3.11, python3.11d (debug interpreter), python3.13t,
# python2.7.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(quorl_python_pyver "${QUORL_PYTHON_PYVERSION}")
set(QUORL_PYTHON_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/QuorlPython" CACHE STRING
    "Where the CMake package QuorlPython is installed (relative to the prefix)")
set(QUORL_PYTHON_INSTALL_LIBDIR "${CMAKE_INSTALL_LIBDIR}/quorl_python/${quorl_python_tag}" CACHE STRING
    "Where the runtime for this Python is installed (relative to the prefix)")
set(QUORL_PYTHON_INSTALL_PKGCONFIGDIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig" CACHE STRING
    "Where the pkg-config files are installed (relative to the prefix)")
set(QUORL_PYTHON_INSTALL_PYTHONDIR "${CMAKE_INSTALL_LIBDIR}/python${quorl_python_pyver}/site-packages"
    CACHE STRING "Where the Python package quorl_python is installed (relative to the prefix, or absolute)")

install(TARGETS ${QUORL_PYTHON_RUNTIME} EXPORT QuorlPythonTargets
  LIBRARY DESTINATION ${QUORL_PYTHON_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.hpp")

# The CMake package.
install(EXPORT QuorlPythonTargets NAMESPACE quorl::
        FILE QuorlPythonTargets-${quorl_python_tag}.cmake
        DESTINATION ${QUORL_PYTHON_INSTALL_CMAKEDIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QuorlPythonConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QuorlPythonConfig.cmake
  INSTALL_DESTINATION ${QUORL_PYTHON_INSTALL_CMAKEDIR})
# Before 1.0 a new MINOR may change the interface: 0.1 accepts a request for 0.1 or 0.1.x only.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuorlPythonConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QuorlPythonConfig.cmake
              ${PROJECT_BINARY_DIR}/QuorlPythonConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/QuorlPython.cmake
              ${PROJECT_SOURCE_DIR}/cmake/QuorlPythonTag.cmake
        DESTINATION ${QUORL_PYTHON_INSTALL_CMAKEDIR})

# pkg-config, relocatable: the prefix is found from the .pc file's own place.
function(quorl_python_relative out from to)
  if(NOT IS_ABSOLUTE "${from}")
    set(from "/prefix/${from}")
  endif()
  if(NOT IS_ABSOLUTE "${to}")
    string(REGEX REPLACE "/$" "" to "/prefix/${to}")
  endif()
  file(RELATIVE_PATH rel "${from}" "${to}")
  string(REGEX REPLACE "/$" "" rel "${rel}")
  if(rel STREQUAL "")
    set(rel ".")
  endif()
  set(${out} "${rel}" PARENT_SCOPE)
endfunction()
quorl_python_relative(QUORL_PYTHON_PC_PREFIX "${QUORL_PYTHON_INSTALL_PKGCONFIGDIR}" "")
string(REGEX REPLACE "^python" "" quorl_python_pc_suffix "${quorl_python_tag}")
set(QUORL_PYTHON_PC_NAME "quorl-python-${quorl_python_pc_suffix}")
set(QUORL_PYTHON_PC_CFLAGS "")
foreach(dir ${QUORL_PYTHON_INCLUDE_DIRS})
  string(APPEND QUORL_PYTHON_PC_CFLAGS " -I${dir}")
endforeach()
if(QUORL_PYTHON_SOABI MATCHES "^cpython-[0-9]+[a-z]*d[a-z]*-")
  string(APPEND QUORL_PYTHON_PC_CFLAGS " -DPy_DEBUG")
endif()
if(QUORL_PYTHON_MAJOR EQUAL 2)
  # What the runtime target gives its users: the 2.7 headers' `register` locals, which C++17
  # removed, warn nothing.
  string(APPEND QUORL_PYTHON_PC_CFLAGS " -Wno-register")
endif()
set(QUORL_PYTHON_PC_SOABI "${QUORL_PYTHON_SOABI}")
set(QUORL_PYTHON_PC_LIBRARY ${QUORL_PYTHON_RUNTIME})
configure_file(${PROJECT_SOURCE_DIR}/cmake/quorl-python.pc.in
               ${PROJECT_BINARY_DIR}/${QUORL_PYTHON_PC_NAME}.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${QUORL_PYTHON_PC_NAME}.pc DESTINATION ${QUORL_PYTHON_INSTALL_PKGCONFIGDIR})
if(QUORL_PYTHON_MAJOR EQUAL 2)
  # The Python package and quorl-python3.pc serve Python 3 builds only.
  return()
endif()

# quorl-python3.pc names the build installed last; written at install time, since every build's
# copy would otherwise look the same to install's up-to-date check.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/quorl-python3.pc @ONLY CONTENT
"prefix=\${pcfiledir}/@QUORL_PYTHON_PC_PREFIX@
libdir=\${prefix}/@QUORL_PYTHON_INSTALL_LIBDIR@

Name: quorl-python3
Description: @PROJECT_DESCRIPTION@ (the Python 3 build installed last: @QUORL_PYTHON_PC_NAME@)
Version: @PROJECT_VERSION@
Requires: @QUORL_PYTHON_PC_NAME@ = @PROJECT_VERSION@
")
install(CODE "
  set(pc \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${QUORL_PYTHON_INSTALL_PKGCONFIGDIR}/quorl-python3.pc\")
  message(STATUS \"Installing: \${pc}\")
  file(READ \"${PROJECT_BINARY_DIR}/quorl-python3.pc\" content)
  file(WRITE \"\${pc}\" \"\${content}\")")

# The Python package: every module file of python/quorl_python, and where it was installed from.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/quorl_python DESTINATION ${QUORL_PYTHON_INSTALL_PYTHONDIR}
        FILES_MATCHING PATTERN "*.py" PATTERN "__pycache__" EXCLUDE)
quorl_python_relative(quorl_python_cmake_rel "${QUORL_PYTHON_INSTALL_PYTHONDIR}/quorl_python"
                      "${QUORL_PYTHON_INSTALL_CMAKEDIR}")
quorl_python_relative(quorl_python_include_rel "${QUORL_PYTHON_INSTALL_PYTHONDIR}/quorl_python"
                      "${CMAKE_INSTALL_INCLUDEDIR}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/quorl_python/_installed.py CONTENT
"\"\"\"Where the library was installed, relative to this package (written by the build).\"\"\"
version = \"${PROJECT_VERSION}\"
cmake_dir = \"${quorl_python_cmake_rel}\"
include_dir = \"${quorl_python_include_rel}\"
")
install(FILES ${PROJECT_BINARY_DIR}/quorl_python/_installed.py
        DESTINATION ${QUORL_PYTHON_INSTALL_PYTHONDIR}/quorl_python)
# Where the package finds the Python package for the runtime of this tag (each Python has its own
# site-packages), read by QuorlPythonConfig.cmake.
if(IS_ABSOLUTE "${QUORL_PYTHON_INSTALL_PYTHONDIR}")
  set(quorl_python_package_dir "${QUORL_PYTHON_INSTALL_PYTHONDIR}")
else()
  quorl_python_relative(quorl_python_package_rel "${QUORL_PYTHON_INSTALL_CMAKEDIR}"
                        "${QUORL_PYTHON_INSTALL_PYTHONDIR}")
  set(quorl_python_package_dir "\${CMAKE_CURRENT_LIST_DIR}/${quorl_python_package_rel}")
endif()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/QuorlPythonPackage-${quorl_python_tag}.cmake @ONLY CONTENT
"# Where the Python package quorl_python for the runtime ${quorl_python_tag} is installed.
set_property(TARGET quorl::python PROPERTY QUORL_PYTHON_PACKAGE_DIR \"${quorl_python_package_dir}\")
")
install(FILES ${PROJECT_BINARY_DIR}/QuorlPythonPackage-${quorl_python_tag}.cmake
        DESTINATION ${QUORL_PYTHON_INSTALL_CMAKEDIR})
