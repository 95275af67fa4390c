# cmake -DCFG=<cfg.ini> -DVERSION=<version> -P stamp_version.cmake
# Sets Ver= of the program folder's cfg.ini to the project version, keeping every other byte.
file(READ ${CFG} text)
string(REGEX REPLACE "(^|\n)([ \t]*Ver[ \t]*=)[^\r\n]*" "\\1Ver=${VERSION}" stamped "${text}")
if(NOT stamped MATCHES "(^|\n)Ver=${VERSION}")
  message(FATAL_ERROR "${CFG} has no Ver= line")
endif()
if(NOT stamped STREQUAL text)
  file(WRITE ${CFG} "${stamped}")
endif()
