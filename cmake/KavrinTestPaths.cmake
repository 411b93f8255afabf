# kavrin_test_path(VAR PATH): PATH as a test program sees it. The Windows
# build's tests run under Wine, which shows the Linux file system as drive Z:.
function(kavrin_test_path var path)
  if(WIN32 AND CMAKE_CROSSCOMPILING)
    set(${var} "Z:${path}" PARENT_SCOPE)
  else()
    set(${var} "${path}" PARENT_SCOPE)
  endif()
endfunction()
