# Run at every build (cmake -P): writes the header naming the version and the
# commit the program is built from, touching it only when that changed, so
# that a new commit recompiles one file. Outside a git checkout (a source
# archive) the commit is left empty and reads "unbekannt".
execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
if(failed)
  set(commit "")
else()
  # Uncommitted changes to tracked files make it another program than the commit.
  execute_process(COMMAND git -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
    OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(changes)
    string(APPEND commit " mit lokalen Änderungen")
  endif()
endif()
file(WRITE "${OUT}.new" "#pragma once\n#define STATION_VERSION \"${VERSION}\"\n#define STATION_BUILD_COMMIT \"${commit}\"\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.new" "${OUT}")
file(REMOVE "${OUT}.new")
