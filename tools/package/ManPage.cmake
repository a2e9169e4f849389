# cmake -DTOOL=<orv-typeobjects> -DOUTPUT=<orv-typeobjects.1> -DDOCS=<installed docs> -P ManPage.cmake
#
# Writes the tool's man page from what the tool itself says: its --version, its --help and each
# command's --help, so that the page never differs from the tool it comes with. Run by the build
# (tools/package/CMakeLists.txt) after the tool is linked.
cmake_minimum_required(VERSION 3.25)

# The tool's output for ARGS, whole; the build fails when the tool does.
function(tool_says out)
  execute_process(COMMAND "${TOOL}" ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${TOOL} ${ARGN}: exit ${result}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# `text` as roff that shows it as it is: backslashes and dashes escaped, no line taken for a
# request.
function(roff_escape out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

tool_says(version --version)
string(STRIP "${version}" version)
tool_says(help --help)

# The first line of the help is what the tool does; the commands are the "Subcommands:" lines.
string(REGEX MATCH "^[^\n]*" summary "${help}")
string(REGEX MATCH "\nSubcommands:\n(.*)" listing "${help}")
string(REGEX MATCHALL "\n  [a-z][-a-z]*" commands "${listing}")

roff_escape(summary "${summary}")
set(page ".TH ORV\\-TYPEOBJECTS 1 \"\" \"${version}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\norv\\-typeobjects \\- type\\-object directories for the people who look after them\n")
string(APPEND page ".SH SYNOPSIS\n.B orv\\-typeobjects\n.I COMMAND\n.RI [ OPTIONS ]\n.RI [ ARGUMENTS ]\n")
string(APPEND page ".br\n.B orv\\-typeobjects\n.RB [ \\-\\-help | \\-\\-version ]\n")
string(APPEND page ".SH DESCRIPTION\n${summary}\n")
string(REGEX REPLACE "^[^\n]*\n" "" overview "${help}")
roff_escape(overview "${overview}")
string(APPEND page ".PP\n.nf\n${overview}.fi\n.SH COMMANDS\n")
foreach(entry IN LISTS commands)
  string(STRIP "${entry}" command)
  tool_says(usage ${command} --help)
  roff_escape(usage "${usage}")
  string(APPEND page ".SS ${command}\n.nf\n${usage}.fi\n")
endforeach()
string(APPEND page [=[
.SH EXIT STATUS
Each command's help above gives its own; in short: 0 done, 1 findings (a damaged file, no
match, differences, conflicts), 2 a usage error or a path that cannot be read or written,
3 the tool itself failed.
.SH FILES
.TP
.I @DOCS@/
the tool's documentation: commands, findings and JSON keys (tool.md), the text form
(text\-form.md) and merging (merging.md).
.SH SEE ALSO
.BR git (1),
for export as a textconv driver and merge as a merge driver.
]=])
roff_escape(docs "${DOCS}")
string(REPLACE "@DOCS@" "${docs}" page "${page}")
file(WRITE "${OUTPUT}" "${page}")
