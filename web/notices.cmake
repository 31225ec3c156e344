# Writes the page's notices to OUTPUT: those of the code from elsewhere that
# it holds, each under a rule and its name. PARTS is a list of name=file.
string(CONCAT text "The page is built with code of the projects below in it. Their copyright notices and\n"
                   "licences follow.\n")
foreach(part IN LISTS PARTS)
  string(FIND "${part}" "=" split)
  string(SUBSTRING "${part}" 0 ${split} name)
  math(EXPR from "${split} + 1")
  string(SUBSTRING "${part}" ${from} -1 file)
  file(READ "${file}" notice)
  string(APPEND text "\n==============================================================================\n\n"
                     "${name}\n\n${notice}")
endforeach()
file(WRITE "${OUTPUT}" "${text}")
