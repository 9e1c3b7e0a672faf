# Fails when a file of the plug-in's layers includes by a "../" path, which would reach a
# higher layer past the include directories that keep the layers apart.
#   cmake -DROOT=<source dir> -P check_layers.cmake
set(found "")
foreach(layer base lowpass motion blend core bands host host2)
  file(GLOB files ${ROOT}/${layer}/*.h ${ROOT}/${layer}/*.cpp ${ROOT}/${layer}/*.in)
  foreach(f ${files})
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"\\.\\./")
    foreach(line ${lines})
      string(APPEND found "${f}: ${line}\n")
    endforeach()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "includes that leave their layer by a relative path:\n${found}")
endif()
