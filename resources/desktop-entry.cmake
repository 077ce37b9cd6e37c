# Run by "cmake --install": writes the desktop entry, whose Exec line starts
# the installed program by its full path. The prefix may hold a space, a
# quote or a "%": the path is quoted and escaped as desktop entries require,
# or the desktop would start another program or refuse the entry.
# In: ZEVRA_PROGRAM (the program's path), ZEVRA_ENTRY_IN, ZEVRA_ENTRY.

set(argument "${ZEVRA_PROGRAM}")
# An argument with a reserved character is quoted; inside the quotes a
# backslash goes before '"', '`', '$' and '\'.
if(argument MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\" argument "${argument}")
  string(REPLACE "\"" "\\\"" argument "${argument}")
  string(REPLACE "`" "\\`" argument "${argument}")
  string(REPLACE "$" "\\$" argument "${argument}")
  set(argument "\"${argument}\"")
endif()
# A "%" alone starts a field code such as %u.
string(REPLACE "%" "%%" argument "${argument}")
# The key's value is a string, with escapes of its own on top.
string(REPLACE "\\" "\\\\" argument "${argument}")
string(REPLACE "\n" "\\n" argument "${argument}")
string(REPLACE "\t" "\\t" argument "${argument}")
string(REPLACE "\r" "\\r" argument "${argument}")

set(ZEVRA_EXEC_PROGRAM "${argument}")
configure_file("${ZEVRA_ENTRY_IN}" "${ZEVRA_ENTRY}" @ONLY)
