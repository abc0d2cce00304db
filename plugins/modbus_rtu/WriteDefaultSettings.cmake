# SPDX-License-Identifier: MIT
# cmake -DSETTINGS=<file> -DMODBUS=<library> -DEXAMPLE=<library> [-DINSTALLED=ON] -P WriteDefaultSettings.cmake
# Writes a settings file that lists the two shipped libraries, Modbus RTU as
# the default. Beside a build's program (the default) the libraries are named
# by paths relative to the file's folder, and a file that exists already is
# the user's and is left alone. An installation's default (INSTALLED) names
# them by their installed paths, starts Modbus RTU on the first start, and
# replaces an older default.
if(EXISTS "${SETTINGS}" AND NOT INSTALLED)
  return()
endif()
get_filename_component(folder "${SETTINGS}" DIRECTORY)
if(INSTALLED)
  set(modbus "${MODBUS}")
  set(example "${EXAMPLE}")
else()
  file(RELATIVE_PATH modbus "${folder}" "${MODBUS}")
  file(RELATIVE_PATH example "${folder}" "${EXAMPLE}")
endif()
set(crlf "\r\n")
string(CONCAT text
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
if(INSTALLED)
  string(APPEND text
    "${crlf}"
    "Option:[%RootKey%]${crlf}"
    "[%${crlf}"
    "  AutoStartProtocol:TRUE${crlf}"
    "%]${crlf}")
endif()
file(MAKE_DIRECTORY "${folder}")
file(WRITE "${SETTINGS}" "${text}")
