# The CPython versions Quorl Python builds against, and the check that refuses the others while
# configuring, before any header meets an interpreter it does not know.
#
# quorl_python_check_version(version [interpreter [implementation]]): stops configuring with a
# sentence naming the supported range when `version` (X.Y or X.Y.Z) is not one of them, or when
# `implementation` (FindPython's Python3_INTERPRETER_ID) is given and is not CPython's "Python".
# `interpreter`, when given, is named in the sentence. Included after find_package(Python3), this
# file checks the Python found there at once; the module helper checks again for every module.
include_guard(GLOBAL)

set(QUORL_PYTHON_FIRST_SUPPORTED_VERSION 3.8)
set(QUORL_PYTHON_LAST_SUPPORTED_VERSION 3.13)

function(quorl_python_check_version version)
  set(range "${QUORL_PYTHON_FIRST_SUPPORTED_VERSION} to ${QUORL_PYTHON_LAST_SUPPORTED_VERSION}")
  if(ARGC GREATER 1 AND ARGV1)
    set(subject "the Python found, ${ARGV1},")
  else()
    set(subject "this Python")
  endif()
  set(advice "Configure with -DPython3_EXECUTABLE=<a CPython ${range} interpreter>.")
  if(ARGC GREATER 2 AND ARGV2 AND NOT ARGV2 STREQUAL "Python")
    message(FATAL_ERROR
      "Quorl Python supports CPython ${range}, but ${subject} is ${ARGV2} ${version}. ${advice}")
  endif()
  string(REGEX MATCH "^[0-9]+\\.[0-9]+" minor "${version}")
  if(minor AND minor VERSION_GREATER_EQUAL QUORL_PYTHON_FIRST_SUPPORTED_VERSION
     AND minor VERSION_LESS_EQUAL QUORL_PYTHON_LAST_SUPPORTED_VERSION)
    return()
  endif()
  if(NOT version)
    set(version "of an unknown version")
  endif()
  message(FATAL_ERROR "Quorl Python supports CPython ${range}, but ${subject} is ${version}. ${advice}")
endfunction()

if(DEFINED Python3_VERSION)
  quorl_python_check_version("${Python3_VERSION}" "${Python3_EXECUTABLE}" "${Python3_INTERPRETER_ID}")
endif()
