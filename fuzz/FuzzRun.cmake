# One entry's long run under libFuzzer (cmake -P): the seeds join the working
# corpus, the output goes to LOG, and a finding fails the target with the
# log's end, so that the other entries' runs go on (make -k) and the failure
# still shows.
if(INPUTS)
  file(COPY ${INPUTS} DESTINATION ${WORK})
endif()
execute_process(COMMAND ${FUZZER} ${WORK} ${REGRESS} -max_total_time=${SECONDS} -timeout=${TIMEOUT} -artifact_prefix=${REGRESS}/
                OUTPUT_FILE ${LOG} ERROR_FILE ${LOG} RESULT_VARIABLE status)
file(STRINGS ${LOG} lines)
list(LENGTH lines count)
math(EXPR from "${count} - 40")
if(from LESS 0)
  set(from 0)
endif()
list(SUBLIST lines ${from} -1 tail)
list(JOIN tail "\n" tail)
get_filename_component(entry ${FUZZER} NAME)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${entry}: exit ${status}; log ${LOG}\n${tail}")
endif()
list(FILTER lines INCLUDE REGEX "^(Done|#[0-9]+ *DONE)")
message(STATUS "${entry}: clean after ${SECONDS} s: ${lines}")
