# quorl_python_tag(<out> <soabi> <major.minor>): the name under which one Python's build of the
# runtime is installed, so that builds for several Pythons share one prefix: "python3.11", and
# with the interpreter's ABI flags "python3.11d" (debug) or "python3.13t" (free-threaded).
function(quorl_python_tag out soabi version)
  set(flags "")
  if(soabi MATCHES "^cpython-[0-9]+([a-z]*)-")
    set(flags "${CMAKE_MATCH_1}")
  endif()
  set(${out} "python${version}${flags}" PARENT_SCOPE)
endfunction()
