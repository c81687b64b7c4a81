# Writes the page in one file: index.html with style.css, page.js and the
# single-file module (the WebAssembly and the asset file inside) in place of
# the tags that load them.
# usage: cmake -DPAGE_DIR=web -DMODULE=vornikalo-one-file.js -DOUTPUT=vornikalo.html -P one_file.cmake
file(READ ${PAGE_DIR}/index.html page)

# Replaces the tag, which must be in the page once, by the file's text in an
# element of type element. The text must not end the element early.
function(put_inline tag file element)
  file(READ ${file} text)
  string(TOLOWER "${text}" lower)
  foreach(marker "</${element}" "<!--")
    string(FIND "${lower}" "${marker}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${file} holds ${marker} at ${at}: it cannot be put inside <${element}>")
    endif()
  endforeach()
  string(FIND "${page}" "${tag}" at)
  string(FIND "${page}" "${tag}" last REVERSE)
  if(at EQUAL -1 OR NOT at EQUAL last)
    message(FATAL_ERROR "index.html should hold ${tag} once")
  endif()
  string(REPLACE "${tag}" "<${element}>\n${text}</${element}>" page "${page}")
  set(page "${page}" PARENT_SCOPE)
endfunction()

put_inline([[<link rel="stylesheet" href="style.css">]] ${PAGE_DIR}/style.css style)
put_inline([[<script src="page.js"></script>]] ${PAGE_DIR}/page.js script)
put_inline([[<script src="vornikalo.js"></script>]] ${MODULE} script)
file(WRITE ${OUTPUT}.partial "${page}")
file(RENAME ${OUTPUT}.partial ${OUTPUT})
