# cmake -DDECOMPRESS=<woff2_decompress> -DINPUT=<file.woff2> -DOUTPUT=<file>
#       [-DRENAME=<vuno-fontname> -DFAMILY=<family> -DSTYLE=<style>] -P woff2-to-ttf.cmake
#
# woff2_decompress writes <input>.ttf beside its input, so it works on a copy in a
# private folder and the result is renamed into place. Makefile generators may run
# this rule from two targets at once (the font target and the resource compiler);
# the private folder and the atomic rename keep those runs from tripping each other.
string(RANDOM LENGTH 12 tag)
get_filename_component(out_dir "${OUTPUT}" DIRECTORY)
set(work "${out_dir}/.convert-${tag}")
file(MAKE_DIRECTORY "${work}")
file(COPY_FILE "${INPUT}" "${work}/font.woff2")
execute_process(COMMAND "${DECOMPRESS}" "${work}/font.woff2" RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0 OR NOT EXISTS "${work}/font.ttf")
  file(REMOVE_RECURSE "${work}")
  message(FATAL_ERROR "woff2_decompress could not convert ${INPUT}")
endif()
set(result "${work}/font.ttf")
if(RENAME)
  execute_process(COMMAND "${RENAME}" "${work}/font.ttf" "${work}/named.ttf" "${FAMILY}" "${STYLE}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    file(REMOVE_RECURSE "${work}")
    message(FATAL_ERROR "could not rename the family of ${INPUT}")
  endif()
  set(result "${work}/named.ttf")
endif()
file(RENAME "${result}" "${OUTPUT}")
file(REMOVE_RECURSE "${work}")
