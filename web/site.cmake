# Writes the site folder afresh from the page's sources, the module and the
# pictures (see web/CMakeLists.txt):
#   index.html, which names every other file by a hash of its content, so
#   that a new version never meets a cached old one;
#   vornikalo.html, the page in one file: style.css, page.js, the icon and
#   the single-file module (the WebAssembly and the asset file inside) in
#   place of the tags that load them, and the GIF worker's script as text;
#   a .gz copy beside every file; and prints the sizes.
# usage: cmake -DPAGE_DIR=web -DMODULE_DIR=... -DONE_FILE_MODULE=... -DPICTURES_DIR=... -DGIF_WORKER=...
#              -DSITE=site [-DSITE_URL=https://.../] -DGZIP=gzip -DBASE64=base64 -P site.cmake
file(READ ${PAGE_DIR}/index.html source_page)
file(REMOVE_RECURSE ${SITE})
file(MAKE_DIRECTORY ${SITE})

# file copied into the site as stem.<hash>.ext; its name in variable out.
function(hashed_copy file out)
  file(SHA256 ${file} hash)
  string(SUBSTRING ${hash} 0 12 hash)
  get_filename_component(name ${file} NAME)
  string(REGEX REPLACE "^([^.]+)\\.(.*)$" "\\1.${hash}.\\2" hashed ${name})
  configure_file(${file} ${SITE}/${hashed} COPYONLY)
  set(${out} ${hashed} PARENT_SCOPE)
endfunction()

# Replaces text, which must be in page once, by replacement.
function(replace_once variable text replacement)
  set(page "${${variable}}")
  string(FIND "${page}" "${text}" at)
  string(FIND "${page}" "${text}" last REVERSE)
  if(at EQUAL -1 OR NOT at EQUAL last)
    message(FATAL_ERROR "index.html should hold ${text} once")
  endif()
  string(REPLACE "${text}" "${replacement}" page "${page}")
  set(${variable} "${page}" PARENT_SCOPE)
endfunction()

# file's text in an element of type element; the text must not end the
# element early.
function(inline_text file element out)
  file(READ ${file} text)
  string(TOLOWER "${text}" lower)
  foreach(marker "</${element}" "<!--")
    string(FIND "${lower}" "${marker}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${file} holds ${marker} at ${at}: it cannot be put inside <${element}>")
    endif()
  endforeach()
  set(${out} "<${element}>\n${text}</${element}>" PARENT_SCOPE)
endfunction()

hashed_copy(${PAGE_DIR}/style.css style)
hashed_copy(${PAGE_DIR}/page.js script)
hashed_copy(${MODULE_DIR}/vornikalo.js module)
hashed_copy(${MODULE_DIR}/vornikalo.wasm wasm)
hashed_copy(${MODULE_DIR}/vornikalo.data data)
hashed_copy(${PICTURES_DIR}/icon.png icon)
hashed_copy(${PICTURES_DIR}/touch-icon.png touch_icon)
hashed_copy(${PICTURES_DIR}/share.png share)
hashed_copy(${GIF_WORKER} gif_worker)

# The share tags name the picture relative to the page, or by its whole
# address when the site's is known.
set(share_tags "<meta property=\"og:image\" content=\"${SITE_URL}${share}\">")
if(NOT SITE_URL STREQUAL "")
  string(APPEND share_tags "\n<meta property=\"og:url\" content=\"${SITE_URL}\">")
endif()
set(share_marker [[<meta property="og:image" content="share.png">]])

# The page in separate files.
set(page "${source_page}")
replace_once(page [[<link rel="stylesheet" href="style.css">]] "<link rel=\"stylesheet\" href=\"${style}\">")
replace_once(page [[<script src="page.js"></script>]] "<script src=\"${script}\"></script>")
replace_once(page [[<script src="vornikalo.js"></script>]]
  "<script src=\"${module}\" data-wasm=\"${wasm}\" data-data=\"${data}\" data-gif-worker=\"${gif_worker}\"></script>")
replace_once(page [[<link rel="icon" href="icon.png" type="image/png">]]
  "<link rel=\"icon\" href=\"${icon}\" type=\"image/png\">")
replace_once(page [[<link rel="apple-touch-icon" href="touch-icon.png">]]
  "<link rel=\"apple-touch-icon\" href=\"${touch_icon}\">")
replace_once(page "${share_marker}" "${share_tags}")
file(WRITE ${SITE}/index.html "${page}")

# The page in one file: the icon as a data: address, the share picture
# still by name (a page alone has no picture to share but it works alike).
set(page "${source_page}")
inline_text(${PAGE_DIR}/style.css style inline)
replace_once(page [[<link rel="stylesheet" href="style.css">]] "${inline}")
inline_text(${PAGE_DIR}/page.js script inline)
replace_once(page [[<script src="page.js"></script>]] "${inline}")
inline_text(${ONE_FILE_MODULE} script inline)
# The GIF worker's script as text, which the page starts from a blob: address.
inline_text(${GIF_WORKER} script gif_inline)
string(REGEX REPLACE "^<script>" "<script type=\"text/plain\" id=\"gif-worker\">" gif_inline "${gif_inline}")
replace_once(page [[<script src="vornikalo.js"></script>]] "${inline}\n${gif_inline}")
execute_process(COMMAND ${BASE64} -w 0 ${PICTURES_DIR}/icon.png OUTPUT_VARIABLE icon_text RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "base64 failed on ${PICTURES_DIR}/icon.png")
endif()
replace_once(page [[<link rel="icon" href="icon.png" type="image/png">]]
  "<link rel=\"icon\" href=\"data:image/png;base64,${icon_text}\" type=\"image/png\">")
replace_once(page [[<link rel="apple-touch-icon" href="touch-icon.png">]] "")
replace_once(page "${share_marker}" "${share_tags}")
file(WRITE ${SITE}/vornikalo.html "${page}")

# The .gz copies (-n: no name or time, the same bytes on every build) and the sizes.
file(GLOB names RELATIVE ${SITE} ${SITE}/*)
list(SORT names)
set(report "The site in ${SITE}:\n")
set(total 0)
set(total_gzip 0)
foreach(name IN LISTS names)
  execute_process(COMMAND ${GZIP} -9 -n -k -f ${SITE}/${name} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${SITE}/${name}")
  endif()
  file(SIZE ${SITE}/${name} size)
  file(SIZE ${SITE}/${name}.gz gzip_size)
  string(LENGTH "${name}" length)
  math(EXPR pad "34 - ${length}")
  if(pad LESS 1)
    set(pad 1)
  endif()
  string(REPEAT " " ${pad} spaces)
  string(APPEND report "  ${name}${spaces}${size} bytes, ${gzip_size} gzipped\n")
  if(NOT name STREQUAL "vornikalo.html")
    math(EXPR total "${total} + ${size}")
    math(EXPR total_gzip "${total_gzip} + ${gzip_size}")
  endif()
endforeach()
string(APPEND report "  the page in separate files: ${total} bytes, ${total_gzip} gzipped")
message(STATUS "${report}")
