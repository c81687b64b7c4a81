# Runs a program of the build and keeps what it makes, for the installed
# files made at build time:
#
#   cmake -DPROGRAM=P "-DARGS=a;b" -DOUTPUT=F [-DPICTURE=frame_520.png] [-DGZIP=gzip] [-DEMULATOR=wine] -P make_file.cmake
#
# Without PICTURE the program's standard output becomes F (compressed with
# GZIP when given); with PICTURE the program writes pictures with --png
# into a folder beside F, and that picture becomes F. The program's notes on
# standard error are shown only when it fails. EMULATOR runs a program of a
# cross build (Wine for the Windows build).
foreach(name PROGRAM OUTPUT)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "make_file.cmake needs -D${name}=...")
  endif()
endforeach()

if(DEFINED PICTURE)
  set(folder "${OUTPUT}.pictures")
  file(REMOVE_RECURSE "${folder}")
  execute_process(COMMAND ${EMULATOR} "${PROGRAM}" ${ARGS} --png "${folder}"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0 OR NOT EXISTS "${folder}/${PICTURE}")
    message(FATAL_ERROR "${PROGRAM} ${ARGS} failed (${result}):\n${out}${err}")
  endif()
  file(RENAME "${folder}/${PICTURE}" "${OUTPUT}")
  file(REMOVE_RECURSE "${folder}")
  return()
endif()

set(made "${OUTPUT}.made")
execute_process(COMMAND ${EMULATOR} "${PROGRAM}" ${ARGS} OUTPUT_FILE "${made}" RESULT_VARIABLE result ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  file(REMOVE "${made}")
  message(FATAL_ERROR "${PROGRAM} ${ARGS} failed (${result}):\n${err}")
endif()
if(DEFINED GZIP)
  # -n: no name or time in the header, so the same page gives the same bytes.
  execute_process(COMMAND "${GZIP}" -9 -n -c "${made}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE result)
  file(REMOVE "${made}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${GZIP} could not compress ${OUTPUT}")
  endif()
else()
  file(RENAME "${made}" "${OUTPUT}")
endif()
