# What the release record says, read once at configure time so that the generated files repeat it
# rather than restate it:
#   CHIRARIN_COPYRIGHT      "2026 the ちらりん developers", LICENSE's copyright line
#   CHIRARIN_AUTHORS        "the ちらりん developers"
#   CHIRARIN_RELEASE_DATE   "2026-12-18", the date of CHANGELOG's newest entry
#   CHIRARIN_RELEASE_EPOCH  that date's midnight (UTC) in seconds, for SOURCE_DATE_EPOCH
# The newest entry must be the project's version: a version raised without a changelog entry
# stops the configuration.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE
                                                               ${PROJECT_SOURCE_DIR}/CHANGELOG)

file(READ ${PROJECT_SOURCE_DIR}/LICENSE _license)
if(NOT _license MATCHES "\nCopyright \\(c\\) (([0-9]+) ([^\n]+))\n")
  message(FATAL_ERROR "LICENSE has no line 'Copyright (c) YEAR HOLDER'")
endif()
set(CHIRARIN_COPYRIGHT "${CMAKE_MATCH_1}")
set(CHIRARIN_AUTHORS "${CMAKE_MATCH_3}")

# A Debian changelog: "chirarin (VERSION) …" first, the entry's trailer
# " -- NAME <ADDRESS>  Fri, 18 Dec 2026 00:00:00 +0000" after its changes.
file(READ ${PROJECT_SOURCE_DIR}/CHANGELOG _changelog)
if(NOT _changelog MATCHES "^${PROJECT_NAME} \\(([^)]+)\\)")
  message(FATAL_ERROR "CHANGELOG does not begin with '${PROJECT_NAME} (VERSION)'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "CHANGELOG's newest entry is ${CMAKE_MATCH_1}, the project is "
                      "${PROJECT_VERSION}: add an entry for it")
endif()
if(NOT _changelog MATCHES "\n -- [^\n]+>  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
  message(FATAL_ERROR "CHANGELOG's newest entry has no trailer ' -- NAME <ADDRESS>  DATE'")
endif()
set(_day ${CMAKE_MATCH_1})
set(_year ${CMAKE_MATCH_3})
set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND _months ${CMAKE_MATCH_2} _month)
if(_month LESS 0)
  message(FATAL_ERROR "CHANGELOG's newest entry: '${CMAKE_MATCH_2}' is no month")
endif()
math(EXPR _month "${_month} + 1")
string(REGEX REPLACE ".*(..)$" "\\1" _mm "0${_month}")
string(REGEX REPLACE ".*(..)$" "\\1" _dd "0${_day}")
set(CHIRARIN_RELEASE_DATE "${_year}-${_mm}-${_dd}")

# Days since 1970-01-01 of a proleptic Gregorian date, in years that begin in March so that the
# leap day comes last.
if(_month LESS_EQUAL 2)
  math(EXPR _year "${_year} - 1")
  math(EXPR _month "${_month} + 9")
else()
  math(EXPR _month "${_month} - 3")
endif()
math(EXPR _era "${_year} / 400")
math(EXPR _year_of_era "${_year} - ${_era} * 400")
math(EXPR _day_of_era "${_year_of_era} * 365 + ${_year_of_era} / 4 - ${_year_of_era} / 100 \
+ (153 * ${_month} + 2) / 5 + ${_day} - 1")
math(EXPR CHIRARIN_RELEASE_EPOCH "(${_era} * 146097 + ${_day_of_era} - 719468) * 86400")
