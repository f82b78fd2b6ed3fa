# Wine, which runs the Windows programs here: the prefix of a build directory, the test that makes
# it afresh, and the loader of each Windows cross build.
#
# Included by the top-level CMakeLists.txt. Run as a script (cmake -DTOOLCHAIN=<file> -P
# Wine.cmake), it prints what a toolchain file states: its Wine loader and its processor.
if(CMAKE_SCRIPT_MODE_FILE)
  include(${TOOLCHAIN})
  message(NOTICE "${CHIRARIN_WINE};${CMAKE_SYSTEM_PROCESSOR}")
  return()
endif()

set(CHIRARIN_WINESERVER /usr/lib/wine/wineserver)

# chirarin_wine_started(<loader> <var>): a command that starts <loader> as the tests and benchmarks
# start Wine, in <var>; it is a script of this build, with Wine's server beside it
# (<dir>/wineserver), as beside the loader itself. Debian's Wine has no preloader, which would
# keep the address of Windows's shared user data (0x7ffe0000) free before anything else is
# mapped: with the addresses randomised, the loader's heap now and then lies across it, and the
# loader ends with status 1 before the program starts, saying nothing (about 1 start in 1,000,
# and a test failed). Started with the addresses not randomised (setarch -R), the heap lies where
# the loader was linked to have it, far below.
function(chirarin_wine_started loader var)
  find_program(CHIRARIN_SETARCH setarch REQUIRED)
  get_filename_component(name ${loader} NAME)
  set(dir ${CMAKE_BINARY_DIR}/wine)
  file(CONFIGURE OUTPUT ${dir}/${name}
       CONTENT "#!/bin/sh\nexec '${CHIRARIN_SETARCH}' -R '${loader}' \"$@\"\n")
  file(CONFIGURE OUTPUT ${dir}/wineserver
       CONTENT "#!/bin/sh\nexec '${CHIRARIN_WINESERVER}' \"$@\"\n")
  file(CHMOD ${dir}/${name} ${dir}/wineserver PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(${var} ${dir}/${name} PARENT_SCOPE)
endfunction()

# The prefix that the tests of this build run the Windows programs in. A cross build runs its own
# executables under Wine (CMAKE_CROSSCOMPILING_EMULATOR, with the loader that its toolchain file
# names); the plain build runs those of the cross builds in CHIRARIN_WINDOWS_BUILDS.
if(CMAKE_CROSSCOMPILING AND CHIRARIN_WINE)
  set(CHIRARIN_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  chirarin_wine_started(${CHIRARIN_WINE} CHIRARIN_WINE_STARTED)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CHIRARIN_WINE_PREFIX} WINEDEBUG=-all
                                    ${CHIRARIN_WINE_STARTED})
else()
  set(CHIRARIN_WINE_PREFIX ${CMAKE_BINARY_DIR}/tests/wineprefix)
endif()

# chirarin_wine_loader(<preset> <var> [<bits-var>]): the Wine loader that the executables of the
# Windows cross build of <preset> need, as the preset's toolchain file names it, started as
# chirarin_wine_started starts it, and in <bits-var> their pointer size in bits (32 or 64) from the
# toolchain's processor.
function(chirarin_wine_loader preset var)
  set(presets_file ${PROJECT_SOURCE_DIR}/CMakePresets.json)
  file(READ ${presets_file} presets)
  string(JSON count LENGTH "${presets}" configurePresets)
  math(EXPR last "${count} - 1")
  # The preset's toolchain file, or that of the preset it inherits from.
  set(name ${preset})
  set(toolchain "")
  while(name AND NOT toolchain)
    set(found OFF)
    set(inherits "")
    foreach(i RANGE ${last})
      string(JSON this GET "${presets}" configurePresets ${i} name)
      if(this STREQUAL name)
        set(found ON)
        string(JSON toolchain ERROR_VARIABLE none GET "${presets}" configurePresets ${i}
               toolchainFile)
        if(none)
          set(toolchain "")
          string(JSON type ERROR_VARIABLE none TYPE "${presets}" configurePresets ${i} inherits)
          if(type STREQUAL "STRING")
            string(JSON inherits GET "${presets}" configurePresets ${i} inherits)
          elseif(type STREQUAL "ARRAY")
            string(JSON inherits GET "${presets}" configurePresets ${i} inherits 0)
          endif()
        endif()
        break()
      endif()
    endforeach()
    if(NOT found)
      message(FATAL_ERROR "No configure preset '${name}' in ${presets_file}")
    endif()
    set(name ${inherits})
  endwhile()
  if(NOT toolchain)
    message(FATAL_ERROR
            "The preset '${preset}' is not a Windows cross build: it has no toolchain file")
  endif()
  string(REPLACE "\${sourceDir}" "${PROJECT_SOURCE_DIR}" toolchain "${toolchain}")

  execute_process(COMMAND ${CMAKE_COMMAND} -DTOOLCHAIN=${toolchain}
                          -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
                  ERROR_VARIABLE stated ERROR_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  list(LENGTH stated fields)
  if(NOT status EQUAL 0 OR NOT fields EQUAL 2)
    message(FATAL_ERROR
            "The toolchain file ${toolchain} of the preset '${preset}' names no Wine loader: ${stated}")
  endif()
  list(GET stated 0 loader)
  list(GET stated 1 processor)
  # A change to the presets or to the toolchain file configures this build again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${presets_file} ${toolchain})
  chirarin_wine_started(${loader} started)
  set(${var} ${started} PARENT_SCOPE)
  if(ARGC GREATER 2)
    if(processor MATCHES "^(x86_64|aarch64)$")
      set(${ARGV2} 64 PARENT_SCOPE)
    else()
      set(${ARGV2} 32 PARENT_SCOPE)
    endif()
  endif()
endfunction()

# chirarin_wine_prefix_test(<name> LOADER <wine> FIXTURES <fixture>… [NULL_DISPLAY]): the test that
# makes CHIRARIN_WINE_PREFIX afresh with <wine> (about 10 s), the setup of the given fixtures, so
# that it runs first in every run of a test that requires one of them. Any Wine server still
# running in the prefix is stopped first, and the test ends once the server it started has
# exited. NULL_DISPLAY sends the prefix's windows to Wine's null display driver: they exist and get
# their messages, with no X server.
function(chirarin_wine_prefix_test name)
  cmake_parse_arguments(arg "NULL_DISPLAY" "LOADER" "FIXTURES" ${ARGN})
  set(prefix ${CHIRARIN_WINE_PREFIX})
  set(env "WINEPREFIX='${prefix}' WINEDEBUG=-all")
  set(wine "${env} '${arg_LOADER}'")
  set(steps "rm -rf '${prefix}'" "${wine} wineboot -i")
  if(arg_NULL_DISPLAY)
    set(drivers "'HKCU\\Software\\Wine\\Drivers'")
    list(APPEND steps "${wine} reg add ${drivers} /v Graphics /t REG_SZ /d null /f >/dev/null")
  endif()
  list(APPEND steps "${env} ${CHIRARIN_WINESERVER} -w")
  list(JOIN steps " && " script)
  add_test(NAME ${name} COMMAND sh -c "${env} ${CHIRARIN_WINESERVER} -k 2>/dev/null; ${script}")
  set_tests_properties(${name} PROPERTIES FIXTURES_SETUP "${arg_FIXTURES}" TIMEOUT 120)
endfunction()
