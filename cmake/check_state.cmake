# Fails when an object of the frame path (the base, the kernel families, the pipeline) holds
# writable data of static storage: everything the frame path keeps between calls belongs in
# the filter instance its owner passes, so that one process can run many. Thread-local data
# (the SSE trial's jump buffer, a created thread's own record) and constant tables are fine.
# Arguments: OBJDUMP, OBJECTS (the objects, separated by "|").
string(REPLACE "|" ";" objects "${OBJECTS}")
set(found "")
foreach(object ${objects})
  execute_process(COMMAND ${OBJDUMP} -t -C ${object} OUTPUT_VARIABLE table RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot read the symbols of ${object}")
  endif()
  string(REPLACE "\n" ";" lines "${table}")
  foreach(line ${lines})
    # An object symbol ("O") in .data or .bss, other than the markers a sanitizer adds to
    # every global (ASan's one-byte ODR indicators, coverage counters).
    if(line MATCHES "[ \t]O[ \t]+\\.(data|bss)[ \t]" AND
       NOT line MATCHES "[ \t](\\.hidden[ \t]+)?_*(odr_asan|asan|tsan|ubsan|sancov|llvm)[^ \t]*$")
      get_filename_component(name ${object} NAME)
      string(APPEND found "  ${name}: ${line}\n")
    endif()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "process-wide writable data in the frame path:\n${found}")
endif()
list(LENGTH objects count)
message(STATUS "${count} objects of the frame path hold no process-wide writable data")
