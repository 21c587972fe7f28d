# The desktop entry names the program where it was installed. The prefix of
# an install is only known when it runs (`cmake --install build --prefix P`
# may put the program anywhere), so the entry is written then, from
# zelk.desktop.in; the build's own copy (for the validator) names the
# configured place.

# Writes `output` from `template` for the program file `program`.
function(zelk_write_desktop_entry template output program)
  # Exec= splits its value as a shell would: a path holding a reserved
  # character is quoted, and inside the quotes " ` $ \ take a backslash.
  set(exec "${program}")
  if(exec MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
    string(REPLACE "\\" "\\\\" exec "${exec}")
    string(REPLACE "\"" "\\\"" exec "${exec}")
    string(REPLACE "`" "\\`" exec "${exec}")
    string(REPLACE "$" "\\$" exec "${exec}")
    set(exec "\"${exec}\"")
  endif()
  # A literal % is doubled: a single one starts a field code (%U).
  string(REPLACE "%" "%%" exec "${exec}")
  # Both keys are strings as well, where a backslash is written twice (after
  # the quoting: a backslash in a quoted path ends up as four).
  set(tryexec "${program}")
  foreach(var exec tryexec)
    string(REPLACE "\\" "\\\\" ${var} "${${var}}")
    string(REPLACE "\n" "\\n" ${var} "${${var}}")
    string(REPLACE "\t" "\\t" ${var} "${${var}}")
  endforeach()
  set(ZELK_EXEC_PROGRAM "${exec}")
  set(ZELK_INSTALLED_PROGRAM "${tryexec}")
  configure_file("${template}" "${output}" @ONLY)
endfunction()

# At install: writes the entry and the session bus's service file (which
# starts the program for the file-manager interface) for the program in
# `bindir` of the install's prefix into `workdir`, and installs them into
# `datadir`/applications and `datadir`/dbus-1/services (under DESTDIR when
# one is set, as every installed file is).
function(zelk_install_desktop_entry template service_template workdir bindir datadir)
  foreach(dir bindir datadir)
    if(NOT IS_ABSOLUTE "${${dir}}")
      set(${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
    endif()
  endforeach()
  zelk_write_desktop_entry("${template}" "${workdir}/zelk.desktop" "${bindir}/Zelk")
  file(INSTALL DESTINATION "${datadir}/applications" TYPE FILE FILES "${workdir}/zelk.desktop")
  zelk_write_desktop_entry("${service_template}" "${workdir}/org.freedesktop.FileManager1.service" "${bindir}/Zelk")
  file(INSTALL DESTINATION "${datadir}/dbus-1/services" TYPE FILE
       FILES "${workdir}/org.freedesktop.FileManager1.service")
  # The install's list of what it put where (install_manifest.txt), which
  # file(INSTALL) adds to in this function's scope only.
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()
