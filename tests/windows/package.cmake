# The Windows archive and its programs, run as cmake -DBUILD=<build dir> -DOBJDUMP=<objdump>
# -DZIP=<file name> -P package.cmake: `cpack -G ZIP` writes ZIP with exactly both programs, the
# read-me and the licence; each program imports only DLLs that every Windows has (its C and C++
# runtimes are linked in).
cmake_minimum_required(VERSION 3.25)
set(system_dlls gdi32.dll kernel32.dll msvcrt.dll user32.dll winmm.dll)

set(out ${BUILD}/package-test)
file(REMOVE_RECURSE ${out})
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G ZIP -B ${out} WORKING_DIRECTORY ${BUILD}
                RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0 OR NOT EXISTS ${out}/${ZIP})
  message(FATAL_ERROR "cpack -G ZIP did not write ${ZIP}:\n${log}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${out}/${ZIP} OUTPUT_VARIABLE listing
                RESULT_VARIABLE status)
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" listing "${listing}")
list(FILTER listing EXCLUDE REGEX "/$")
list(SORT listing)
get_filename_component(top ${ZIP} NAME_WLE)
set(expected ${top}/LICENSE.txt ${top}/README.txt ${top}/chirarin-render.exe ${top}/chirarin.exe)
if(NOT listing STREQUAL expected)
  message(FATAL_ERROR "${ZIP} holds\n  ${listing}\nnot\n  ${expected}")
endif()

file(MAKE_DIRECTORY ${out}/unpacked)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${out}/${ZIP} WORKING_DIRECTORY ${out}/unpacked)
foreach(exe chirarin.exe chirarin-render.exe)
  execute_process(COMMAND ${OBJDUMP} -p ${out}/unpacked/${top}/${exe} OUTPUT_VARIABLE headers
                  RESULT_VARIABLE status)
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
  if(NOT status EQUAL 0 OR NOT imports)
    message(FATAL_ERROR "objdump -p ${exe} shows no imports")
  endif()
  foreach(line IN LISTS imports)
    string(REGEX REPLACE "DLL Name: " "" dll "${line}")
    string(TOLOWER "${dll}" dll)
    if(NOT dll IN_LIST system_dlls)
      message(FATAL_ERROR "${exe} imports ${dll}, which not every Windows has")
    endif()
  endforeach()
  message(STATUS "${exe}: ${imports}")
endforeach()
file(SIZE ${out}/${ZIP} zip_size)
message(STATUS "${ZIP}: ${zip_size} bytes")
