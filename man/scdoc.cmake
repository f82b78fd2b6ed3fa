# cmake -DSCDOC=… -DGZIP=… -DEPOCH=… -DIN=page.scd -DOUT=page -P scdoc.cmake writes OUT.gz: the
# page in man format, dated EPOCH, compressed without a time stamp of its own.
set(ENV{SOURCE_DATE_EPOCH} ${EPOCH})
execute_process(COMMAND ${SCDOC} INPUT_FILE ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "scdoc could not read ${IN}")
endif()
execute_process(COMMAND ${GZIP} -9nf ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${OUT}")
endif()
