# Run by cpack on the staged files before it archives them. The programs lose the compiler's
# .comment section, as Debian's own packaging strips it. With SOURCE_DATE_EPOCH set, every staged
# file and directory gets that time (touch -h: a link itself, not its target), so that two builds
# of one tree give the same bytes.
#
# The package's dependencies are read from the programs by dpkg-shlibdeps, which CPack finds
# ELF files for with file. Without either CPack would build a package that depends on nothing,
# or stop with an obscure message: the build stops here instead, saying what to install. Both
# are looked for on PATH, as dpkg-buildpackage would run them.
set(missing_tools)
set(missing_packages)
find_program(QV_SHLIBDEPS dpkg-shlibdeps NO_CACHE NO_DEFAULT_PATH PATHS ENV PATH)
if(NOT QV_SHLIBDEPS)
  list(APPEND missing_tools "dpkg-shlibdeps (package dpkg-dev)")
  list(APPEND missing_packages dpkg-dev)
endif()
find_program(QV_FILE file NO_CACHE NO_DEFAULT_PATH PATHS ENV PATH)
if(NOT QV_FILE)
  list(APPEND missing_tools "file (package file)")
  list(APPEND missing_packages file)
endif()
if(missing_tools)
  list(JOIN missing_tools " and " tools_text)
  list(JOIN missing_packages " " packages_text)
  message(FATAL_ERROR "The package's dependencies cannot be computed without ${tools_text}: "
                      "apt-get install ${packages_text} (or scripts/setup-deps ci)")
endif()

set(stage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
file(GLOB_RECURSE files "${stage}/*")
foreach(file ${files})
  file(READ "${file}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46" AND NOT IS_SYMLINK "${file}")
    execute_process(COMMAND objcopy --remove-section=.comment "${file}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${stage}/*")
if(staged)
  execute_process(COMMAND touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" ${staged}
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
