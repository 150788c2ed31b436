# cmake -DVERSION=X.Y.Z [-DIMPLEMENTATION=ID] -P check_version.cmake: prints "accepted X.Y.Z" when
# the version check lets the interpreter through; otherwise the check stops with its sentence.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/QuorlPythonCheckVersion.cmake)
quorl_python_check_version("${VERSION}" "/opt/python/bin/python" "${IMPLEMENTATION}")
message("accepted ${VERSION}")
