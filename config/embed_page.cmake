# Run at build time (cmake -P): lists every file of the built page in a GResource description and
# compiles it into C source. The file names carry content hashes, so the list is made afresh each time.
#   -DDIST=<page output directory> -DXML=<resource description to write> -DOUTPUT=<C file to write>
#   -DCOMPILER=<glib-compile-resources>. The files sit at the resource root: "/index.html".

if(NOT EXISTS "${DIST}/index.html")
  message(FATAL_ERROR "the page build left no index.html in ${DIST}")
endif()

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${DIST}" "${DIST}/*")
list(SORT files)
set(entries "")
foreach(file IN LISTS files)
  string(APPEND entries "    <file>${file}</file>\n")
endforeach()
file(WRITE "${XML}" "<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<gresources>
  <gresource prefix=\"/\">
${entries}  </gresource>
</gresources>
")

execute_process(
  COMMAND "${COMPILER}" --sourcedir=${DIST} --target=${OUTPUT} --generate-source --manual-register
          --c-name pellora_page "${XML}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "glib-compile-resources failed for ${XML}")
endif()
