# cmake -DSETTINGS=<file> -DMODBUS=<library> -DEXAMPLE=<library> -P WriteDefaultSettings.cmake
# Writes a settings file that lists the two libraries by paths relative to the
# file's folder. A file that exists already is the user's: it is left alone.
if(EXISTS "${SETTINGS}")
  return()
endif()
get_filename_component(folder "${SETTINGS}" DIRECTORY)
file(RELATIVE_PATH modbus "${folder}" "${MODBUS}")
file(RELATIVE_PATH example "${folder}" "${EXAMPLE}")
set(crlf "\r\n")
file(WRITE "${SETTINGS}"
  "Protocol:[%RootKey%]${crlf}"
  "[%${crlf}"
  "  Caption:Modbus RTU${crlf}"
  "  Library:${modbus}${crlf}"
  "  Default:TRUE${crlf}"
  "%]${crlf}"
  "[%${crlf}"
  "  Caption:XOR frame (example)${crlf}"
  "  Library:${example}${crlf}"
  "%]${crlf}")
