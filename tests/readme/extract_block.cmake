# Writes the fenced code block that follows the line
# "<!-- readme-test: MARKER -->" in README to OUT, so that a program is built
# from the README's own text and the two cannot drift apart.
#   cmake -DREADME=... -DMARKER=... -DOUT=... -P extract_block.cmake
file(READ "${README}" text)
string(FIND "${text}" "<!-- readme-test: ${MARKER} -->" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${README} has no block marked ${MARKER}")
endif()
string(SUBSTRING "${text}" ${at} -1 rest)
string(FIND "${rest}" "\n```" open)
math(EXPR open "${open} + 1")
string(SUBSTRING "${rest}" ${open} -1 rest)
string(FIND "${rest}" "\n" eol)
math(EXPR eol "${eol} + 1")
string(SUBSTRING "${rest}" ${eol} -1 rest)
string(FIND "${rest}" "\n```" close)
if(close EQUAL -1)
  message(FATAL_ERROR "the block marked ${MARKER} in ${README} does not end")
endif()
string(SUBSTRING "${rest}" 0 ${close} block)
file(WRITE "${OUT}" "// Extracted from ${README} (block ${MARKER}); do not edit.\n${block}\n")
